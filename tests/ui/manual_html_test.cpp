// The manual page as the Help window shows it: each man construct the pages use, as HTML.
#include "ui/manual_html.h"

#include <gtest/gtest.h>

namespace {

struct ManCase {
    const char* name;
    const char* page;
    const char* html;
};

const ManCase kCases[] = {
    {"TitleAndSections", ".TH ORVANE 1\n.SH NAME\norvane \\- dashboard\n.SS \"Two words\"\n",
     "<html><body><h1>ORVANE</h1><h2>NAME</h2><p>orvane - dashboard</p><h3>Two words</h3>"
     "</body></html>"},
    {"Paragraphs", "one\ntwo\n.PP\nthree\n",
     "<html><body><p>one two</p><p>three</p></body></html>"},
    {"DefinitionList", ".TP\n.B \\-\\-trace\nwrites a trace\n.TP\n\\fIFILE\\fR\nreads it\n.PP\n",
     "<html><body><dl><dt><b>--trace</b></dt><dd> writes a trace</dd><dt><i>FILE</i></dt>"
     "<dd> reads it</dd></dl></body></html>"},
    {"PreformattedKeepsLines", ".nf\na  b\nc\n.fi\n",
     "<html><body><pre>a  b\nc\n</pre></body></html>"},
    {"EscapesAndNamedCharacters", "a < b & c \\(em d\n",
     "<html><body><p>a &lt; b &amp; c \u2014 d</p></body></html>"},
    {"CommentsAndOtherMacrosDropped", ".\\\" a comment\n.RS\nkept\n.RE\n",
     "<html><body><p>kept</p></body></html>"},
};

class ManualHtml : public testing::TestWithParam<ManCase> {};

TEST_P(ManualHtml, TurnsTheManMacrosIntoHtml) {
    EXPECT_EQ(ManPageToHtml(GetParam().page), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualHtml, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ManCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
