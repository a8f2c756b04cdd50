/*
 * Pins how a line of text is split at blanks, tabs, commas and semicolons by three splitters that
 * differ in how they treat mixed separators and quotes. The last test chains two steps: the
 * per-run split first, then a join that repairs quoted names in place by comparing the field count
 * with the expected one.
 */
#include <gtest/gtest.h>

#include "VeskCore/Utils/TextFields.h"

// Mixed separators count as one run. A run at the start gives an empty first field, while one at
// the end gives nothing.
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

// Only a quote at the start of a field opens a name, and blanks inside it shrink to one. Without a
// closing quote the text is split as usual.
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

// A run ends where the separator changes: in "a, b" the comma and the blank are two, with an empty
// field between them.
TEST(TextFields, EachRunOfOneSeparatorIsOneSeparator)
{
    using F = std::vector<std::string>;
    struct Case {
        const char* line;
        F fields;
    };
    for (const Case& c : {Case{"a  b", F{"a", "b"}}, Case{"a, b", F{"a", "", "b"}}, Case{"a,,;b", F{"a", "", "b"}},
                          Case{" a", F{"", "a"}}, Case{"a\t", F{"a", ""}}, Case{"a", F{"a"}}, Case{"", F{}}})
        EXPECT_EQ(VeskCore::splitTextFieldsPerRun(c.line), c.fields) << c.line;
}

TEST(TextFields, QuotedNamesAreJoinedOnlyWhenTheCountIsWrong)
{
    using F = std::vector<std::string>;
    struct Case {
        const char* line;
        std::size_t expected;
        F fields;
    };
    for (const Case& c : {
             // A quoted name with blanks inside: joined, quotes gone.
             Case{"\"Point 1\" \"Point 2\" 5", 3, F{"Point 1", "Point 2", "5"}},
             Case{"\"A  B\" 1 2 3", 4, F{"A B", "1", "2", "3"}},
             // Right count: no join, but the quotes around whole fields go.
             Case{"\"A\" 1 2 3", 4, F{"A", "1", "2", "3"}},
             Case{"\"A B\" 2", 3, F{"", "B\"", "2"}},
             // One trailing empty field is dropped, whatever the count.
             Case{"A 1 2 3\t", 4, F{"A", "1", "2", "3"}},
             // A quote never closed stays as written, less its ends.
             Case{"\"open 1 2", 2, F{"ope", "1", "2"}},
             // A comma then a blank: an empty field that a quote spans.
             Case{"\"x, y\" 1", 2, F{"x  y", "1"}},
         }) {
        F fields = VeskCore::splitTextFieldsPerRun(c.line);
        // With three fields found and three expected, "A B" is not joined. A field that starts
        // with a quote loses both its end characters, so "A becomes empty and "open becomes ope.
        VeskCore::joinQuotedFields(fields, c.expected);
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}
