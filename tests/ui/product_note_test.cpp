// The product note's text: five CRLF blocks joined in order.
#include "ui/product_note.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProductNote, FiveCrlfBlocksEachEndingWithAnEmptyLine) {
    int blocks = 0;
    for (const char* const* b = kProductNote; *b != nullptr; ++b, ++blocks) {
        const std::string block = *b;
        ASSERT_GE(block.size(), 4u);
        EXPECT_EQ(block.substr(block.size() - 4), "\r\n\r\n") << "block " << blocks;
    }
    EXPECT_EQ(blocks, 5);
    const std::string text = JoinBlurbText();
    EXPECT_EQ(text.size(), 3011u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    EXPECT_EQ(text.rfind(kProductNote[0], 0), 0u);
}

}  // namespace
