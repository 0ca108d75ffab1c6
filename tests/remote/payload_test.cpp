// The remote stream's payloads as a viewer meets them from any broker: the reads header laid
// out as documented and read back, every malformed message refused, sequence jumps counted,
// packet messages with exactly decode --csv's columns and texts, status objects read without
// trusting them, robot names and topics, and the UTC text the packets and the CSV share.
#include <gtest/gtest.h>
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comm/packet_csv.h"
#include "comm/remote_payload.h"
#include "link/dash_packet.h"
#include "tools/simulate_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ReadsMessage, TheHeaderIsTwentyEightLittleEndianBytesAndTheReadFollowsExactly) {
    const Bytes read = {0xFF, 0xFF, 0x00, 0x7F};
    Bytes message;
    EncodeReadsMessage(0x0102030405060708, 0x1112131415161718, 0x2122232425262728, read.data(), 4,
                       message);
    const Bytes expected = {2,    0,    0,    0,    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
                            0x01, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x28, 0x27,
                            0x26, 0x25, 0x24, 0x23, 0x22, 0x21, 0xFF, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(message, expected);
    // The first version's header, without the session, is still read.
    const Bytes version1 = {1,    0,    0,    0,    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                            0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0xFF, 0xFF, 0x00, 0x7F};
    ReadsMessage decoded{};
    ASSERT_EQ(DecodeReadsMessage(version1.data(), version1.size(), decoded), ReadsError::kNone);
    EXPECT_EQ(decoded.unixTimeNs, 0x0102030405060708);
    EXPECT_EQ(decoded.sequence, 0x1112131415161718u);
    EXPECT_EQ(decoded.session, 0u);
    EXPECT_EQ(Bytes(decoded.bytes, decoded.bytes + decoded.count), read);
}

TEST(ReadsMessage, RoundTripsEveryTimeSequenceAndLength) {
    struct Case {
        int64_t time;
        uint64_t sequence;
        uint64_t session;
        std::size_t count;
    };
    const Case cases[] = {
        {1700000000123456789, 1, 1, 48},
        {-1, UINT64_MAX, UINT64_MAX, 0},
        {INT64_MIN, 0, 0, 1},
        {INT64_MAX, 2, 1ull << 63, kMaxReadBytes},
        {0, 1ull << 63, 0x0123456789abcdef, 1024},
    };
    for (const Case& c : cases) {
        Bytes read(c.count);
        for (std::size_t i = 0; i < c.count; ++i) read[i] = static_cast<uint8_t>(i * 7);
        Bytes message;
        EncodeReadsMessage(c.time, c.sequence, c.session, read.data(),
                           static_cast<uint32_t>(c.count), message);
        ReadsMessage decoded{};
        ASSERT_EQ(DecodeReadsMessage(message.data(), message.size(), decoded), ReadsError::kNone);
        EXPECT_EQ(decoded.unixTimeNs, c.time);
        EXPECT_EQ(decoded.sequence, c.sequence);
        EXPECT_EQ(decoded.session, c.session);
        EXPECT_EQ(Bytes(decoded.bytes, decoded.bytes + decoded.count), read);
    }
}

TEST(ReadsMessage, MalformedMessagesAreRefusedWithTheirReason) {
    Bytes good;
    EncodeReadsMessage(5, 6, 7, nullptr, 0, good);
    Bytes version1(good.begin(), good.begin() + kReadsHeaderSizeV1);
    version1[0] = 1;
    Bytes version3 = good;
    version3[0] = 3;
    Bytes version258 = good;
    version258[1] = 1;
    Bytes oversize(kReadsHeaderSize + kMaxReadBytes + 1, 0);
    std::memcpy(oversize.data(), good.data(), kReadsHeaderSize);
    Bytes oversize1(kReadsHeaderSizeV1 + kMaxReadBytes + 1, 0);
    oversize1[0] = 1;
    const struct {
        Bytes payload;
        ReadsError error;
    } cases[] = {
        {{}, ReadsError::kTooShort},
        {Bytes(good.begin(), good.begin() + 3), ReadsError::kTooShort},
        {Bytes(good.begin(), good.end() - 1), ReadsError::kTooShort},
        {Bytes(version1.begin(), version1.end() - 1), ReadsError::kTooShort},
        {version3, ReadsError::kUnknownVersion},
        {version258, ReadsError::kUnknownVersion},
        {Bytes(kReadsHeaderSize, 0), ReadsError::kUnknownVersion},
        {oversize, ReadsError::kTooLong},
        {oversize1, ReadsError::kTooLong},
    };
    for (const auto& c : cases) {
        ReadsMessage decoded{};
        EXPECT_EQ(DecodeReadsMessage(c.payload.data(), c.payload.size(), decoded), c.error)
            << c.payload.size();
    }
    ReadsMessage decoded{};
    EXPECT_EQ(DecodeReadsMessage(nullptr, 0, decoded), ReadsError::kTooShort);
}

TEST(SequenceTracker, CountsJumpsAndTheMessagesTheySkipAndTakesARestartForNoLoss) {
    struct Case {
        std::vector<uint64_t> sequences;
        uint64_t gaps, lost, restarts;
        std::vector<uint64_t> sessions = {};  // one per message; none: messages without one
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 0, 0, 0},
        {{7, 8, 10, 14}, 2, 4, 0},   // the first one seen is the start, not a gap
        {{1, 2, 3, 1, 2}, 0, 0, 1},  // the publisher started again
        {{5, 5}, 0, 0, 1},           // a duplicate is no loss
        {{1, UINT64_MAX}, 1, UINT64_MAX - 2, 0},
        {{1, UINT64_MAX, 0, UINT64_MAX}, 2, UINT64_MAX, 1},  // saturates, never wraps
        // With sessions: a new session is a restart wherever its count starts, and one
        // message of a session sent again is neither a restart nor a loss.
        {{1, 2, 3, 4, 5}, 0, 0, 1, {9, 9, 12, 12, 12}},
        {{1, 2, 7, 8}, 0, 0, 1, {9, 9, 12, 12}},
        {{1, 2, 2, 1, 3}, 0, 0, 0, {9, 9, 9, 9, 9}},
        {{1, 2, 5}, 1, 2, 0, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        SequenceTracker tracker;
        for (std::size_t i = 0; i < c.sequences.size(); ++i) {
            tracker.Note(c.sequences[i], c.sessions.empty() ? 0 : c.sessions[i]);
        }
        EXPECT_EQ(tracker.gaps(), c.gaps) << c.sequences.size();
        EXPECT_EQ(tracker.lost(), c.lost) << c.sequences.size();
        EXPECT_EQ(tracker.restarts(), c.restarts) << c.sequences.size();
    }
}

// The values of a flat JSON object in order, strings without their quotes: the message's
// CSV row. Keys are checked against `columns` on the way.
std::string JsonAsRow(const std::string& json, const std::vector<std::string>& columns) {
    // Works on the plain shape the encoder writes: no spaces between tokens, and no commas, braces
    // or escaped quotes inside values. For example {"a":5,"b":"x"} gives 5,x. Keys missing at the
    // end are not reported here; the shorter row then fails the caller's comparison.
    std::string row;
    // Position 0 is the opening brace. After the last value `at` lands behind the closing brace,
    // at the end of the text, which ends the loop.
    std::size_t at = 1;
    for (std::size_t i = 0; at < json.size() && json[at] == '"'; ++i) {
        const std::size_t keyEnd = json.find('"', at + 1);
        EXPECT_LT(i, columns.size());
        // EXPECT_LT above does not stop the test, so the index is guarded here against a message
        // with too many keys.
        if (i < columns.size()) {
            EXPECT_EQ(json.substr(at + 1, keyEnd - at - 1), columns[i]);
        }
        // Steps over the key's closing quote and the colon.
        std::size_t valueStart = keyEnd + 2;
        std::size_t valueEnd = json.find_first_of(",}", valueStart);
        std::string value = json.substr(valueStart, valueEnd - valueStart);
        if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (i != 0) row += ',';
        row += value;
        at = valueEnd + 1;
    }
    return row;
}

// Keeps empty fields, as the CSV needs: "a,,b" gives three fields, and an empty line gives one
// empty field.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

TEST(PacketJson, HoldsDecodeCsvsColumnsAndTextsInItsOrder) {
    char* text = nullptr;
    std::size_t size = 0;
    // The stream sets text and size when it is flushed or closed, and the buffer belongs to the
    // caller, who frees it. It is therefore read after fclose and copied before free.
    FILE* out = ::open_memstream(&text, &size);
    FrameStream stream(StreamOptions{});
    std::vector<std::string> json;
    {
        // The writer lives in its own scope, so it is gone before the stream it writes to is
        // closed.
        CsvWriter csv(out);
        csv.Header();
        // The second place puts both times below zero to try the sign and the borrow: -1500000001
        // ns must print as -1.500000001, and -1 as the last nanosecond of 1969.
        const PacketPlace places[] = {
            {1, 2, true, 25000000, 1700000000025000000},
            {2, 28, true, -1500000001, -1},
            {3, 54, false, 0, 0},  // raw input: no times, and no time keys
        };
        for (std::size_t i = 0; i < 3; ++i) {
            uint8_t packet[kPacketSize];
            stream.DemoPacket(i * 977, packet);
            // The same packet and place go through both writers, so any difference below comes
            // from the formatting.
            csv.Row(packet, places[i]);
            json.emplace_back();
            AppendPacketJson(packet, places[i], json.back());
        }
        csv.Flush();
    }
    std::fclose(out);
    const std::string lines(text, size);
    std::free(text);
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
         start = end + 1) {
        rows.push_back(lines.substr(start, end - start));
    }
    // The header and three rows. The loop above takes only lines that end in a newline, so an
    // unfinished last line would be missing here.
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> columns = Split(rows[0]);
    EXPECT_EQ(columns.size(), 9u + 45u);
    EXPECT_EQ(JsonAsRow(json[0], columns), rows[1]);
    EXPECT_EQ(JsonAsRow(json[1], columns), rows[2]);
    EXPECT_EQ(rows[2].rfind("-1.500000001,1969-12-31T23:59:59.999999999Z,2,28,", 0), 0u);
    // Without times the message leaves two keys out, while the CSV keeps their columns empty.
    // Dropping two columns and the two leading commas of the row makes them comparable.
    columns.erase(columns.begin(), columns.begin() + 2);
    EXPECT_EQ(JsonAsRow(json[2], columns), rows[3].substr(2));
}

TEST(UtcText, MatchesTheCLibrarysCalendarAcrossTheWholeRange) {
    // Besides the ends of the range these try both sides of 1970, a leap day in an ordinary leap
    // year and in 2000, and the end of February in 2100, which has no leap day.
    const int64_t times[] = {0,
                             -1,
                             1709164800000000000,  // 2024-02-29
                             951782400123456789,   // 2000-02-29
                             4107542399999999999,  // 2100-02-28T23:59:59
                             INT64_MAX,
                             INT64_MIN,
                             -2208988800000000000};  // 1900-01-01
    for (int64_t t : times) {
        char ours[kMaxPacketFieldText];
        // The returned length decides where the text ends, so no terminating zero is relied on.
        const std::string text(ours, FormatUtcNs(t, ours));
        int64_t seconds = t / 1000000000;
        int64_t ns = t % 1000000000;
        // Division truncates towards zero, so -1 gives 0 seconds and -1 ns. Borrowing a second
        // turns that into -1 second and 999999999 ns, which prints as 23:59:59.999999999.
        if (ns < 0) {
            ns += 1000000000;
            --seconds;
        }
        const time_t whole = static_cast<time_t>(seconds);
        struct tm utc;
        ASSERT_NE(::gmtime_r(&whole, &utc), nullptr);
        char expected[64];
        const std::size_t n = std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &utc);
        // strftime has no fraction of a second, so the nine digits and the Z are appended behind
        // its text.
        std::snprintf(expected + n, sizeof expected - n, ".%09lldZ", static_cast<long long>(ns));
        EXPECT_EQ(text, expected) << t;
    }
}

TEST(StatusPayload, ReadsOurOwnStatusAndSurvivesAnythingElse) {
    PublisherStatus status;
    // The comma and the quotes check that the text is escaped on the way out and read back
    // unchanged.
    status.state = "device lost, \"reconnecting\"";
    status.team = 1234;
    status.stats[kStatRxOk] = 42;
    status.unixTimeNs = 1700000000000000000;
    const std::string ours = EncodeStatusJson(status);
    EXPECT_NE(ours.find("\"rxok\":42"), std::string::npos) << ours;
    EXPECT_NE(ours.find("\"utc\":\"2023-11-14T22:13:20.000000000Z\""), std::string::npos);
    const struct {
        std::string payload;
        StatusKind kind;
        const char* state;
    } cases[] = {
        {ours, StatusKind::kOnline, "device lost, \"reconnecting\""},
        {"", StatusKind::kCleared, ""},
        {"offline", StatusKind::kOffline, ""},
        {" {\"a\":[1,-2.5e3,{\"b\":null}],\"state\":\"no data\",\"t\":true} ", StatusKind::kOnline,
         "no data"},
        {"{\"state\":\"\\u0041\\u00e9\\n\"}", StatusKind::kOnline, "A?\n"},
        {"OFFLINE", StatusKind::kMalformed, ""},
        {"{", StatusKind::kMalformed, ""},
        {"{\"state\":1}", StatusKind::kMalformed, ""},
        {"{\"other\":\"x\"}", StatusKind::kMalformed, ""},
        {"{\"state\":\"a\"} trailing", StatusKind::kMalformed, ""},
        {"{\"state\":\"a\",}", StatusKind::kMalformed, ""},
        {"{\"state\":\"a\x01\"}", StatusKind::kMalformed, ""},
        {"{\"state\":\"" + std::string(300, 'x') + "\"}", StatusKind::kMalformed, ""},
        {"{\"x\":" + std::string(100, '[') + std::string(100, ']') + ",\"state\":\"a\"}",
         StatusKind::kMalformed, ""},
        {"{\"x\":-,\"state\":\"a\"}", StatusKind::kMalformed, ""},
        {std::string("{\"state\":\"a\"}\0", 14), StatusKind::kMalformed, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so the comparison below shows that the state is emptied whenever the
        // payload is not an online status.
        std::string state = "stale";
        EXPECT_EQ(ParseStatusPayload(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                     c.payload.size(), state),
                  c.kind)
            << c.payload;
        EXPECT_EQ(state, c.state) << c.payload;
    }
}

TEST(StatusPayload, TheSessionAndTheReadsCountOnlyWhenTheyReadWhole) {
    PublisherStatus status;
    status.state = "receiving";
    status.reads = 801;
    status.session = 0x0006123456789abc;
    const std::string ours = EncodeStatusJson(status);
    EXPECT_NE(ours.find(",\"reads\":801,\"dropped\":0,\"session\":\"0006123456789abc\","),
              std::string::npos)
        << ours;
    status.session = 0;
    EXPECT_EQ(EncodeStatusJson(status).find("session"), std::string::npos);
    const struct {
        std::string payload;
        bool hasReads;
        uint64_t reads;
        uint64_t session;
    } cases[] = {
        {ours, true, 801, 0x0006123456789abc},
        {"{\"state\":\"a\",\"reads\":18446744073709551615,\"session\":\"ff\"}", true, UINT64_MAX,
         0xff},
        {"{\"state\":\"a\",\"reads\":18446744073709551616}", false, 0, 0},
        {"{\"state\":\"a\",\"reads\":1.5,\"session\":\"11112222333344445\"}", false, 0, 0},
        {"{\"state\":\"a\",\"reads\":-3,\"session\":\"xyz\"}", false, 0, 0},
        {"{\"state\":\"a\",\"reads\":\"9\",\"session\":7}", false, 0, 0},
        {"{\"state\":\"a\",\"nested\":{\"reads\":5,\"session\":\"1\"}}", false, 0, 0},
    };
    for (const auto& c : cases) {
        StatusFields fields;
        ASSERT_EQ(ParseStatusPayload(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                     c.payload.size(), fields),
                  StatusKind::kOnline)
            << c.payload;
        EXPECT_EQ(fields.hasReads, c.hasReads) << c.payload;
        EXPECT_EQ(fields.reads, c.reads) << c.payload;
        EXPECT_EQ(fields.session, c.session) << c.payload;
    }
}

TEST(RemoteNames, OneTopicLevelOfSafeCharacters) {
    // A slash would add a topic level, and + and # are MQTT wildcards that would match other
    // robots' topics. Spaces, control characters and bytes outside ASCII are refused as well.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"1234", true}, {"pit-laptop_2.a", true}, {"", false},         {"a/b", false}, {"+", false},
        {"#", false},   {"a b", false},           {"\xc3\xa9", false}, {"a\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidRemoteName(c.name), c.valid) << c.name;
    // The limit itself is allowed and one character more is not.
    EXPECT_TRUE(IsValidRemoteName(std::string(kMaxRemoteNameLength, 'a')));
    EXPECT_FALSE(IsValidRemoteName(std::string(kMaxRemoteNameLength + 1, 'a')));

    EXPECT_EQ(RemoteTopic("1234", kReadsLeaf), "orvane/1234/reads");
    EXPECT_EQ(AllStatusTopics(), "orvane/+/status");
    // A name comes only from three levels: the prefix, one non-empty name and the leaf asked for.
    // The refused rows each break one part of that, for example with an empty name, an extra level
    // or a trailing slash.
    const struct {
        const char* topic;
        const char* name;  // null: no name
    } topics[] = {
        {"orvane/1234/status", "1234"},   {"orvane/a.b/status", "a.b"},
        {"orvane//status", nullptr},      {"orvane/a/b/status", nullptr},
        {"orvane/1234/reads", nullptr},   {"other/1234/status", nullptr},
        {"orvane/1234/status/", nullptr}, {"orvane1234status", nullptr},
        {"orvane/status", nullptr},
    };
    for (const auto& t : topics) {
        std::string name = "unchanged";
        EXPECT_EQ(RemoteNameOfTopic(t.topic, kStatusLeaf, name), t.name != nullptr) << t.topic;
        // The name is compared only after a match; what it holds after a refusal is not checked.
        if (t.name != nullptr) {
            EXPECT_EQ(name, t.name);
        }
    }
}

}  // namespace
