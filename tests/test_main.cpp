#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // The program keeps the C locale for character classes and numbers; so do the tests.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
