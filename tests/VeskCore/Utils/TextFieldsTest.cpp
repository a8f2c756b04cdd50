#include <gtest/gtest.h>

#include "VeskCore/Utils/TextFields.h"

TEST(TextFields, ARunOfAnySeparatorsIsOne)
{
    using F = std::vector<std::string>;
    struct Case {
        const char* line;
        F fields;
    };
    for (const Case& c : {Case{"a b  c", F{"a", "b", "c"}}, Case{" a", F{"", "a"}}, Case{", a", F{"", "a"}},
                          Case{"a;", F{"a"}}, Case{"a, \t", F{"a"}}, Case{"a, 1, 2, 3", F{"a", "1", "2", "3"}},
                          Case{"a\t\t1,,2;;3", F{"a", "1", "2", "3"}}, Case{"a ;1\t, 2", F{"a", "1", "2"}},
                          Case{"\"x y\" 1", F{"\"x", "y\"", "1"}}, Case{"", F{}}})
        EXPECT_EQ(VeskCore::splitTextFields(c.line), c.fields) << c.line;
}

TEST(TextFields, ANameInQuotesIsOneField)
{
    using F = std::vector<std::string>;
    struct Case {
        const char* line;
        F fields;
    };
    for (const Case& c : {Case{"\"x y\" 1", F{"x y", "1"}}, Case{"\"a\"\t\"IMG  1.jpg\"\t2", F{"a", "IMG 1.jpg", "2"}},
                          Case{"\"x\" 1", F{"x", "1"}}, Case{"\"\" 1", F{"", "1"}},
                          Case{"\"open 1 2", F{"\"open", "1", "2"}}, Case{"\" 1", F{"\"", "1"}},
                          Case{"a\"b c 1", F{"a\"b", "c", "1"}}})
        EXPECT_EQ(VeskCore::splitQuotedTextFields(c.line), c.fields) << c.line;
}
