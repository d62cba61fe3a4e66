/*
 * Checks how a routing matrix, one row of gains per input, is stored as row text, ValueTree and
 * XML and read back. One helper builds a matrix cell by cell from nested vectors, the other copies
 * its rows back out, so that row lengths count as well as gains. The parameterised suites feed
 * short, malformed and oversized input and expect a matrix within its limits. The last tests cover
 * construction, setting and getting gains, and copying.
 */
#include <gtest/gtest.h>

#include "model/ChannelMixerArray.h"

#include <cmath>

using Matrix = VxLib::ChannelMixerArray<float>;
using Rows = std::vector<std::vector<float>>;

namespace
{
Rows rowsOf (const Matrix& matrix)
{
    Rows rows;
    for (const auto& row : matrix.rows)
        rows.emplace_back (row.begin(), row.end());
    return rows;
}

Matrix matrixOf (const Rows& rows)
{
    // Starts from no rows, since a default matrix already holds the row 1;1. The cells go in
    // directly and not through setGain, which would pad rows with the default gain, so an empty or
    // short row stays as given.
    Matrix matrix (0);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        matrix.rows.add ({});
        // getReference reaches the row inside the matrix; the index operator of juce::Array would
        // return a copy, and the gain would be lost with it.
        for (auto gain : rows[i])
            matrix.rows.getReference ((int) i).add (gain);
    }
    return matrix;
}

//==============================================================================
struct RowTextCase
{
    const char* text;
    std::vector<float> cells;
};

class RoutingRowText : public ::testing::TestWithParam<RowTextCase> {};

TEST_P (RoutingRowText, ReadsOneCellPerToken)
{
    const auto& c = GetParam();
    const auto row = Matrix::rowFromText (c.text);
    EXPECT_EQ (std::vector<float> (row.begin(), row.end()), c.cells) << '"' << c.text << '"';
}

// Separators divide cells, so n of them give n + 1 cells, but an empty text gives none. A number
// ends at the first character that does not fit ("1,5" reads 1), and a token without a number
// reads 0. What is not finite becomes 0, while finite gains are limited to -1000 to 1000. The
// value 1e-50 is too small for a float and becomes 0.
INSTANTIATE_TEST_SUITE_P (ShortAndMalformedRows, RoutingRowText, ::testing::Values (
    RowTextCase { "", {} },
    RowTextCase { "1", { 1.0f } },
    RowTextCase { "1;1", { 1.0f, 1.0f } },
    RowTextCase { "0;0;0;0.5", { 0.0f, 0.0f, 0.0f, 0.5f } },
    RowTextCase { "1;;0.25", { 1.0f, 0.0f, 0.25f } },
    RowTextCase { "1;", { 1.0f, 0.0f } },
    RowTextCase { ";", { 0.0f, 0.0f } },
    RowTextCase { "0.7", { 0.7f } },
    RowTextCase { " 0.5;-1", { 0.5f, -1.0f } },
    RowTextCase { "abc;2", { 0.0f, 2.0f } },
    RowTextCase { "1,5;3x", { 1.0f, 3.0f } },
    RowTextCase { "nan;inf;-inf;1e99999999999", { 0.0f, 0.0f, 0.0f, 0.0f } },
    RowTextCase { "5000;-5000;1e-50", { 1000.0f, -1000.0f, 0.0f } }));

TEST (RoutingRowText, ReadsAtMostMaxChannelsCells)
{
    const auto text = juce::String::repeatedString ("1;", 100000);
    EXPECT_EQ (Matrix::rowFromText (text).size(), Matrix::maxChannels);
}

// A zero of either sign is written "0" and read back as a positive zero, so a matrix's text
// is the same on every save (a negative zero used to be written "-0", and read back as 0).
TEST (RoutingRowText, ZerosOfEitherSignAreWrittenAsZero)
{
    juce::Array<float> row;
    row.add (-0.0f);
    row.add (0.0f);
    row.add (-1.0f);
    row.add (0.5f);
    // The row is compared as text because -0.0f == 0.0f holds; a comparison of floats could not
    // see the sign.
    EXPECT_EQ (Matrix::rowToText (row), "0;0;-1;0.5");

    for (const auto* text : { "-0", "-0.0", "-1e-50", "-0;-0", "0" })
        for (auto cell : Matrix::rowFromText (text))
            EXPECT_FALSE (std::signbit (cell)) << text;

    for (const Rows& rows : { Rows { { -0.0f, 1.0f } }, Rows { { 0.0f }, { -0.0f, -0.0f } } })
    {
        const auto first = matrixOf (rows).createXmlStream (true)->toString();
        EXPECT_FALSE (first.contains ("-0")) << first;

        Matrix second;
        second.restoreFromXmlText (first);
        EXPECT_EQ (second.createXmlStream (true)->toString(), first);
    }

    // What a file holds as a tiny negative gain reads back to a text that stays put.
    Matrix fromFile;
    // Swapping one number in well-formed XML makes the row text "1;-1e-50". The first save after
    // loading may differ from that text; the next load and save must then repeat it.
    fromFile.restoreFromXmlText (matrixOf ({ { 1.0f, 0.5f } }).createXmlStream (true)->toString().replace ("0.5", "-1e-50"));
    const auto written = fromFile.createXmlStream (true)->toString();
    Matrix again;
    again.restoreFromXmlText (written);
    EXPECT_EQ (again.createXmlStream (true)->toString(), written);
}

//==============================================================================
class RoutingRoundTrip : public ::testing::TestWithParam<Rows> {};

TEST_P (RoutingRoundTrip, ValueTreeAndXmlTextRebuildTheSameRows)
{
    auto original = matrixOf (GetParam());

    // The target starts with the default row 1;1, so a restore that appended, or left the rows
    // alone when the tree has none, would fail the case without rows.
    Matrix viaTree;
    viaTree.restoreFromValueTree (original.saveToValueTree (original.getName()));
    EXPECT_EQ (rowsOf (viaTree), GetParam());

    Matrix viaText;
    viaText.restoreFromXmlText (original.createXmlStream (true)->toString());
    EXPECT_EQ (rowsOf (viaText), GetParam());
}

// No rows and one empty row are different shapes, told apart by the stored row count (0 or 1).
// Gains such as 0.7 come back equal only if the text holds enough digits for a float, and the
// limits 1000 and -1000 must not move.
INSTANTIATE_TEST_SUITE_P (Shapes, RoutingRoundTrip, ::testing::Values (
    Rows {},
    Rows { {} },
    Rows { { 1.0f, 1.0f } },
    Rows { { 1.0f }, { 0.0f, 1.0f } },
    Rows { {}, {}, { 0.0f, 0.0f, 0.0f, 0.5f } },
    Rows { { 0.7f, -1.5f, 1.0e-3f }, {}, { 0.1f } },
    Rows { { 1000.0f, -1000.0f, 3.0e-7f } }));

//==============================================================================
struct StoredRowsCase
{
    const char* name;
    std::function<Matrix()> make;
    int sizeIns;
    std::vector<const char*> rowTexts;
};

class RoutingStoredForm : public ::testing::TestWithParam<StoredRowsCase> {};

TEST_P (RoutingStoredForm, WritesTheRowCountAndOneTextPerRow)
{
    const auto& c = GetParam();
    auto matrix = c.make();
    const auto tree = matrix.saveToValueTree (matrix.getName());

    EXPECT_EQ (tree.getType(), juce::Identifier ("ChannelMixerArray"));
    ASSERT_EQ (tree.getNumProperties(), 1 + (int) c.rowTexts.size());
    EXPECT_EQ (tree.getPropertyName (0), juce::Identifier ("sizeIns"));
    EXPECT_EQ ((int) tree["sizeIns"], c.sizeIns);
    for (size_t i = 0; i < c.rowTexts.size(); ++i)
        EXPECT_EQ (tree[juce::Identifier (juce::String ((int) i))].toString(), juce::String (c.rowTexts[i])) << "row " << i;
}

// A row is stored only as far as it is filled: Matrix (2) gives "1" and "0;1", not "1;0". Setting
// input 2, output 3 of an empty matrix creates rows 0 to 2, but pads row 2 alone, to four cells.
INSTANTIATE_TEST_SUITE_P (Examples, RoutingStoredForm, ::testing::Values (
    StoredRowsCase { "clickDefault", [] { return Matrix(); }, 1, { "1;1" } },
    StoredRowsCase { "twoInputs", [] { return Matrix (2); }, 2, { "1", "0;1" } },
    StoredRowsCase { "setGainOnEmpty", [] { Matrix m (0); m.setGain (2, 3, 0.5f); return m; }, 3, { "", "", "0;0;0;0.5" } },
    StoredRowsCase { "empty", [] { return Matrix (0); }, 0, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct HostileTreeCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> properties;
    Rows expected;
};

class RoutingRestore : public ::testing::TestWithParam<HostileTreeCase> {};

TEST_P (RoutingRestore, TakesOnlyWhatTheTreeSafelyGives)
{
    const auto& c = GetParam();
    juce::ValueTree tree ("ChannelMixerArray");
    for (const auto& [key, value] : c.properties)
        tree.setProperty (key, value, nullptr);

    Matrix matrix (4);
    matrix.restoreFromValueTree (tree);
    EXPECT_EQ (rowsOf (matrix), c.expected);
}

// The count decides how many rows there are: a row without text is empty, and a text beyond the
// count is ignored. A count that is negative or no number gives no rows, and 1.9 is cut to 1.
INSTANTIATE_TEST_SUITE_P (Trees, RoutingRestore, ::testing::Values (
    HostileTreeCase { "noProperties", {}, {} },
    HostileTreeCase { "missingRow", { { "sizeIns", "2" }, { "0", "1;1" } }, { { 1.0f, 1.0f }, {} } },
    HostileTreeCase { "rowsBeyondTheCountIgnored", { { "sizeIns", "1" }, { "0", "1" }, { "1", "0;1" } }, { { 1.0f } } },
    HostileTreeCase { "negativeCount", { { "sizeIns", "-5" }, { "0", "1" } }, {} },
    HostileTreeCase { "countNoNumber", { { "sizeIns", "two" }, { "0", "1" } }, {} },
    HostileTreeCase { "countAsDecimal", { { "sizeIns", "1.9" }, { "0", "1" } }, { { 1.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RoutingRestore, HugeRowCountsAreLimited)
{
    for (const auto* count : { "100000", "2147483647", "99999999999999999999" })
    {
        juce::ValueTree tree ("ChannelMixerArray");
        tree.setProperty ("sizeIns", count, nullptr);

        Matrix matrix;
        matrix.restoreFromValueTree (tree);
        EXPECT_EQ (matrix.getNumInputs(), Matrix::maxChannels) << count;
    }
}

TEST (RoutingRestore, KeepsTheDefaultGain)
{
    Matrix matrix (0);
    matrix.defaultGain = 0.25f;
    // The default gain is not part of the stored form, so a restore keeps the matrix's own. Output
    // 1 lies past the single stored cell and therefore reads 0.25, not 0.
    matrix.restoreFromXmlText ("<ChannelMixerArray sizeIns=\"1\" 0=\"1\"/>");
    EXPECT_EQ (matrix.defaultGain, 0.25f);
    EXPECT_EQ (matrix.getGain (0, 0), 1.0f);
    EXPECT_EQ (matrix.getGain (0, 1), 0.25f);
}

//==============================================================================
TEST (RoutingMatrix, IdentityConstructorPutsOneOnTheDiagonal)
{
    EXPECT_EQ (rowsOf (Matrix (-3)), Rows {});
    EXPECT_EQ (rowsOf (Matrix (0)), Rows {});
    EXPECT_EQ (rowsOf (Matrix (1)), (Rows { { 1.0f } }));
    EXPECT_EQ (rowsOf (Matrix (3)), (Rows { { 1.0f }, { 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f } }));
    EXPECT_EQ (Matrix (1000000).getNumInputs(), Matrix::maxChannels);
}

TEST (RoutingMatrix, SetGainFillsWithTheDefaultGainAndIgnoresBadIndices)
{
    Matrix matrix (0);
    matrix.defaultGain = 0.5f;
    // Row 0 is created but stays empty; in row 1 outputs 0 and 1 are padded with 0.5 before the
    // gain at output 2.
    matrix.setGain (1, 2, 1.0f);
    EXPECT_EQ (rowsOf (matrix), (Rows { {}, { 0.5f, 0.5f, 1.0f } }));

    for (auto [row, column] : { std::pair { -1, 0 }, { 0, -1 }, { Matrix::maxChannels, 0 }, { 0, Matrix::maxChannels } })
    {
        matrix.setGain (row, column, 7.0f);
        EXPECT_EQ (rowsOf (matrix), (Rows { {}, { 0.5f, 0.5f, 1.0f } })) << row << ", " << column;
    }

    // A cell past its row's end, a missing row and a negative index all give the default gain. The
    // number of outputs is the length of the longest row, here row 1.
    EXPECT_EQ (matrix.getGain (1, 2), 1.0f);
    EXPECT_EQ (matrix.getGain (1, 3), 0.5f);
    EXPECT_EQ (matrix.getGain (0, 0), 0.5f);
    EXPECT_EQ (matrix.getGain (5, 0), 0.5f);
    EXPECT_EQ (matrix.getGain (-1, -1), 0.5f);
    EXPECT_EQ (matrix.getNumOutputs(), 3);
}

TEST (RoutingMatrix, CopiesTakeRowsAndDefaultGainButNoState)
{
    Matrix original (3);
    original.defaultGain = 0.125f;
    original.saveToValueTree (original.getName());

    Matrix copy (original);
    EXPECT_EQ (copy, original);

    Matrix assigned;
    assigned = original;
    EXPECT_EQ (assigned, original);

    assigned = *&assigned;
    EXPECT_EQ (assigned, original);
}
} // namespace
