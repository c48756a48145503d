// Keeps the core library valid while its folders are still empty.
