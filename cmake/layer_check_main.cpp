// The program that links one layer whole with the layers below it; it is
// never run. Building it is the check.
int main()
{
    return 0;
}
