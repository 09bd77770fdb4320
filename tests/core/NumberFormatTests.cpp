// Number texts and note names: the shared text rules of every range, widget and view.

#include "dvfx/core/NumberFormat.h"
#include "dvfx/core/ParameterRange.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace
{

// One call of formatNumber with its expected text. The digit count includes the integer digits, so
// -12.34 with 3 digits keeps one decimal.
struct FormatCase
{
    double value;
    int digits;
    bool trim;
    bool roundTrip;
    const char* expected;
};

// With three digits 1.201 prints as "1.20", which does not read back as 1.201, so the zero stays
// as a sign of rounding. 1.2 reads back exactly and loses its zero.
const FormatCase formatCases[] = {
    // Read-back check: zeros that carry information stay, the others go.
    { 1.5, 3, false, true, "1.5" },
    { 1.234, 3, false, true, "1.23" },
    { 1.201, 3, false, true, "1.20" },
    { 1.2, 3, false, true, "1.2" },
    { 12345.0, 3, false, true, "12345" },
    { 0.001, 3, false, true, "0.00" },
    { 0.0, 3, false, true, "0" },
    { -12.34, 3, false, true, "-12.3" },
    { 0.9999, 3, false, true, "1.00" },
    { 999.8, 3, false, true, "1000" },
    { 100.0, 3, false, true, "100" },
    // A value less than 0.23 % below a power of ten (from 10^0.999 = 9.977 to 10, from 99.77
    // to 100) counts the integer digits of that power.
    { 9.98, 3, false, true, "10.0" },
    { 99.8, 3, false, true, "100" },
    { -9.98, 3, false, true, "-10.0" },
    { 9.978, 3, false, true, "10.0" },
    { 9.976, 3, false, true, "9.98" },
    { 99.76, 3, false, true, "99.8" },
    { 99.96, 3, false, true, "100" },
    { 0.9996, 3, false, true, "1.00" },
    { 0.000004, 3, false, true, "0" },
    // Without the read-back check.
    { 1.234, 2, true, false, "1.2" },
    { 0.004, 2, true, false, "0" },
    { 2.0, 2, true, false, "2" },
    { 0.004, 3, false, false, "0" },
    { 0.5, 2, false, false, "0.5" },
    { 2.0, 3, false, false, "2.00" },
    { -0.004, 2, false, false, "0" },
    // Digit counts at or below the integer digits give no decimals.
    { 123.456, 2, false, true, "123" },
    { 7.25, 0, false, true, "7" },
};

TEST(FormatNumber, FollowsTheDigitAndTrimmingRules)
{
    for (const auto& c : formatCases)
        EXPECT_EQ(dvfx::formatNumber(c.value, c.digits, c.trim, c.roundTrip), c.expected)
            << c.value << " digits " << c.digits << " trim " << c.trim << " check " << c.roundTrip;
}

TEST(FormatNumber, GivesDefinedTextsForNonFiniteAndHugeValues)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(dvfx::formatNumber(std::nan(""), 3, false, true), "nan");
    // The sign of a NaN must not show in the text, whereas infinity keeps its sign.
    EXPECT_EQ(dvfx::formatNumber(-std::nan(""), 3, true, false), "nan");
    EXPECT_EQ(dvfx::formatNumber(inf, 3, false, true), "inf");
    EXPECT_EQ(dvfx::formatNumber(-inf, 3, false, false), "-inf");

    // The largest doubles print every integer digit instead of overflowing a buffer.
    const auto huge = dvfx::formatNumber(std::numeric_limits<double>::max(), 3, false, true);
    // The largest double is about 1.8e308, which takes 309 integer digits. In the same way
    // -1.0e300 needs 301 digits plus the minus sign, 302 characters.
    EXPECT_EQ(huge.size(), 309u);
    EXPECT_EQ(huge.substr(0, 6), "179769");
    const auto negativeHuge = dvfx::formatNumber(-1.0e300, 3, true, false);
    EXPECT_EQ(negativeHuge.size(), 302u);
    EXPECT_EQ(negativeHuge.substr(0, 2), "-1");

    // Absurd digit counts stay bounded and still read back as the value.
    const auto many = dvfx::formatNumber(0.1, 100000, false, true);
    EXPECT_LT(many.size(), 64u);
    EXPECT_DOUBLE_EQ(std::stod(many), 0.1);
}

// Builds a locale whose only category is a decimal comma (as hosts on Linux may select through
// LC_NUMERIC) and switches LC_NUMERIC to it for the lifetime of the object.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        // Copied at once, because a later setlocale call may overwrite the string that the
        // returned pointer refers to.
        saved = current != nullptr ? current : "C";

        // The temporary path is turned into a directory that holds both the locale source and the
        // compiled locale.
        const auto source = dir.getFile().getChildFile("comma");
        dir.getFile().createDirectory();
        if (! source.replaceWithText("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n"))
            return;
        juce::ChildProcess localedef;
        // The source defines LC_NUMERIC alone; -c makes localedef write its output even when it
        // has warnings.
        const juce::StringArray command { "localedef", "-c", "-i", source.getFullPathName(), "-f", "UTF-8",
                                          dir.getFile().getChildFile("comma.UTF-8").getFullPathName() };
        // On an early return active stays false, which the test reads as a reason to skip. The
        // flags value 0 leaves the tool's output uncaptured.
        if (! localedef.start(command, 0))
            return;
        localedef.waitForProcessToFinish(60000);
        const char* oldPath = std::getenv("LOCPATH");
        savedPath = oldPath != nullptr ? oldPath : "";
        hadPath = oldPath != nullptr;
        // glibc searches LOCPATH for locales, so it must point at the new directory before
        // setlocale is asked for the name.
        setenv("LOCPATH", dir.getFile().getFullPathName().toRawUTF8(), 1);
        // The exit code of localedef is not examined; whether the locale can be selected decides
        // if the object is active.
        active = std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
    }

    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, saved.c_str());
        if (hadPath)
            setenv("LOCPATH", savedPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        // The directory has contents by now, so it needs a recursive delete.
        dir.getFile().deleteRecursively();
    }

    bool active = false;

private:
    juce::TemporaryFile dir;
    std::string saved, savedPath;
    bool hadPath = false;
};

TEST(FormatNumber, IgnoresACommaDecimalLocale)
{
    CommaDecimalLocale locale;
    if (! locale.active)
        GTEST_SKIP() << "localedef could not build a test locale";

    char printed[32];
    std::snprintf(printed, sizeof(printed), "%.1f", 1.5);
    // Proves that the C library really prints a comma now. Without this the checks below could
    // pass under an ordinary locale and show nothing.
    ASSERT_STREQ(printed, "1,5") << "the locale is not in effect";

    EXPECT_EQ(dvfx::formatNumber(1.5, 3, false, true), "1.5");
    EXPECT_EQ(dvfx::formatNumber(1.201, 3, false, true), "1.20");
    EXPECT_EQ(dvfx::formatNumber(-0.26, 2, false, false), "-0.3");
    // 12.5 is an exact tie with no decimals left to print, and it goes to the even neighbour 12.
    EXPECT_EQ(dvfx::formatNumber(12.5, 2, true, false), "12");

    // Reading typed values is unaffected as well.
    const dvfx::ParameterRange linear({ 0.0f, 10.0f }, {});
    EXPECT_FLOAT_EQ(linear.getValueForText("2.5"), 2.5f);
    EXPECT_FLOAT_EQ(linear.getValueForText("2,5"), 2.5f);
    EXPECT_EQ(linear.getTextForValue(2.5f), "2.5");
}

TEST(NoteNames, ParseNamesInEitherCaseWithAccidentalsAndOctaves)
{
    // Octave -1 starts at note 0, so c4 is 60 and a4 is 69. "c#" without an octave counts as
    // octave 0, 12 + 1 = 13, but a bare "g" or "e" is rejected with -1. Results beyond 0 to 127
    // are limited: b9 would be 131 and gives 127, and very long octave numbers must not overflow.
    const std::pair<const char*, int> cases[] = {
        { "a4", 69 }, { "A4", 69 }, { "c#4", 61 }, { "db4", 61 }, { "bb3", 58 }, { "c-1", 0 }, { "c#", 13 },
        { "C4", 60 }, { "g9", 127 }, { "b9", 127 }, { "c-2", 0 }, { "g", -1 }, { "x4", -1 }, { "", -1 },
        { "a99999999999999999999", 127 }, { "c-99999999999999999999", 0 }, { "e", -1 }, { "f#-1", 6 },
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ(dvfx::parseNoteName(text), note) << text;
}

TEST(NoteNames, NameMidiNotesInLowerCaseWithFlats)
{
    // Notes 70 and 63 are spelled with flats but 61 with a sharp. Numbers outside 0 to 127 take
    // the name of the nearest end.
    const std::pair<int, const char*> cases[] = {
        { 0, "c-1" }, { 69, "a4" }, { 70, "bb4" }, { 63, "eb4" }, { 61, "c#4" }, { 127, "g9" }, { -5, "c-1" }, { 300, "g9" },
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ(dvfx::midiNoteToName(note), name) << note;

    // Every name reads back as its note.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(dvfx::parseNoteName(dvfx::midiNoteToName(n)), n);
}

TEST(NumberText, DecimalCommaAndLeadingIntegers)
{
    EXPECT_EQ(dvfx::normaliseDecimalSeparator("1,5"), "1.5");
    // The first comma alone is replaced; the second stays as text.
    EXPECT_EQ(dvfx::normaliseDecimalSeparator("1,5,6"), "1.5,6");
    EXPECT_EQ(dvfx::normaliseDecimalSeparator("12"), "12");

    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and text without a leading number gives 0.
    const std::pair<const char*, long long> ints[] = {
        { "42", 42 }, { "  -17x", -17 }, { "+8", 8 }, { "3.7", 3 }, { "abc", 0 }, { "", 0 },
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(dvfx::readLeadingInteger(text), value) << text;
    // These numbers do not fit in a long long. The checks ask for a large result with the right
    // sign and leave the exact limit open.
    EXPECT_GT(dvfx::readLeadingInteger("99999999999999999999999999"), 1000000000000000LL);
    EXPECT_LT(dvfx::readLeadingInteger("-99999999999999999999999999"), -1000000000000000LL);
}

} // namespace
