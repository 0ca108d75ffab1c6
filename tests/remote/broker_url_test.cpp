// Broker URLs as users type them, and the password taken from a file or the environment and
// never from anywhere it would show.
#include "platform/broker_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/mqtt_secret.h"
#include "tests/tools/tool_run.h"

namespace {

TEST(BrokerUrl, ParsesTheFormsUsersType) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool tls;
        const char* user;
        const char* path;
        const char* hostPort;
    } cases[] = {
        {"mqtt://localhost", "localhost", 1883, false, "", "", "localhost:1883"},
        {"MQTT://broker.example.org:1884", "broker.example.org", 1884, false, "", "",
         "broker.example.org:1884"},
        {"mqtts://10.0.0.5", "10.0.0.5", 8883, true, "", "", "10.0.0.5:8883"},
        {"mqtts://pit%40team@broker:9000/1234", "broker", 9000, true, "pit@team", "1234",
         "broker:9000"},
        {"mqtt://[::1]:1883/r%2E1", "::1", 1883, false, "", "r.1", "[::1]:1883"},
        {"mqtt://[fe80::1]", "fe80::1", 1883, false, "", "", "[fe80::1]:1883"},
        {"mqtt://host/", "host", 1883, false, "", "", "host:1883"},
    };
    for (const auto& c : cases) {
        BrokerUrl url;
        std::string error;
        ASSERT_TRUE(ParseBrokerUrl(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
        EXPECT_EQ(BrokerHostPort(url), c.hostPort) << c.text;
    }
}

TEST(BrokerUrl, RefusesWhatCannotBeABrokerAndEveryPassword) {
    const struct {
        const char* text;
        const char* error;  // the start of the message
    } cases[] = {
        {"localhost:1883", "'localhost:1883' is no broker URL"},
        {"http://host", "unknown scheme 'http'"},
        {"mqtt://", "the URL names no host"},
        {"mqtt://user:secret@host", "a password does not go in the URL"},
        {"mqtt://@host", "the URL's user name is empty"},
        {"mqtt://host:0", "the URL's port is not a number from 1 to 65535"},
        {"mqtt://host:65536", "the URL's port"},
        {"mqtt://host:", "the URL's port"},
        {"mqtt://host:12a", "the URL's port"},
        {"mqtt://ho st", "'ho st' is no host name"},
        {"mqtt://[::1", "the URL's IPv6 address has no closing ']'"},
        {"mqtt://[::g]", "'::g' is no IPv6 address"},
        {"mqtt://[::1]x", "unexpected text after the IPv6 address"},
        {"mqtt://host?x=1", "a broker URL takes no query or fragment"},
        {"mqtt://host/a%zz", "the URL's path holds a broken %-escape"},
        {"mqtt://host/a%0a", "the URL's path holds a broken %-escape or a control character"},
        {"mqtt://us%0Aer@host", "the URL's user name is empty, or holds"},
    };
    for (const auto& c : cases) {
        BrokerUrl url;
        std::string error;
        EXPECT_FALSE(ParseBrokerUrl(c.text, url, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

class PasswordFile : public ::testing::Test {
  protected:
    void SetUp() override { ::unsetenv(kMqttPasswordVariable); }
    void TearDown() override { ::unsetenv(kMqttPasswordVariable); }
    std::string Write(const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(PasswordFile, TheFirstLineOfTheFileOrElseTheEnvironment) {
    const struct {
        std::string text;
        const char* password;
    } cases[] = {
        {"s3cret", "s3cret"},
        {"s3cret\n", "s3cret"},
        {"pass word\r\nsecond line\n", "pass word"},
        {std::string(kMaxPasswordLength, 'p') + "\n", nullptr},  // fits exactly
    };
    for (const auto& c : cases) {
        const std::string path = Write("password", c.text, 0600);
        Secret password;
        std::string error;
        std::string warning;
        ASSERT_TRUE(LoadMqttPassword(path.c_str(), password, error, warning)) << error;
        EXPECT_EQ(password.text(), c.password != nullptr ? std::string(c.password)
                                                         : std::string(kMaxPasswordLength, 'p'));
        EXPECT_EQ(warning, "");
    }
    ::setenv(kMqttPasswordVariable, "from-env", 1);
    Secret password;
    std::string error;
    std::string warning;
    ASSERT_TRUE(LoadMqttPassword(nullptr, password, error, warning));
    EXPECT_EQ(password.text(), "from-env");
    ::unsetenv(kMqttPasswordVariable);
    ASSERT_TRUE(LoadMqttPassword(nullptr, password, error, warning));
    EXPECT_TRUE(password.empty());
}

TEST_F(PasswordFile, TheEnvironmentsPasswordIsGoneForEveryChildStartedAfterItWasRead) {
    const auto childSees = [] {
        FILE* child = ::popen("printf %s \"${ORVANE_MQTT_PASSWORD-nothing}\"", "r");
        char text[64] = {};
        const std::size_t n = child != nullptr ? std::fread(text, 1, sizeof text - 1, child) : 0;
        if (child != nullptr) ::pclose(child);
        return std::string(text, n);
    };
    const std::string file = Write("password", "from-file\n", 0600);
    for (const char* path : {static_cast<const char*>(nullptr), file.c_str()}) {
        ::setenv(kMqttPasswordVariable, "from-env", 1);
        ASSERT_EQ(childSees(), "from-env");
        Secret password;
        std::string error;
        std::string warning;
        ASSERT_TRUE(LoadMqttPassword(path, password, error, warning)) << error;
        EXPECT_EQ(password.text(), path == nullptr ? "from-env" : "from-file");
        EXPECT_EQ(std::getenv(kMqttPasswordVariable), nullptr);
        EXPECT_EQ(childSees(), "nothing");
        // Copies share the one text, which lives as long as the last of them.
        Secret copy = password;
        password = Secret();
        EXPECT_EQ(copy.text(), path == nullptr ? "from-env" : "from-file");
    }
}

TEST_F(PasswordFile, ABadFileIsNamedAndItsTextNeverShown) {
    const std::string empty = Write("empty", "\nhunter2\n", 0600);
    const std::string longer = Write("long", std::string(kMaxPasswordLength + 1, 'h'), 0600);
    const std::string shared = Write("shared", "hunter2\n", 0644);
    const struct {
        std::string path;
        const char* error;  // null: loads, with a warning
    } cases[] = {
        {empty, "holds no password on its first line"},
        {longer, "is longer than 4096 bytes"},
        {"/nonexistent/password", "cannot read the password file /nonexistent/password"},
        {::testing::TempDir(), "is no regular file"},
        {shared, nullptr},
    };
    for (const auto& c : cases) {
        Secret password;
        std::string error;
        std::string warning;
        const bool loaded = LoadMqttPassword(c.path.c_str(), password, error, warning);
        EXPECT_EQ(loaded, c.error == nullptr) << c.path;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        } else {
            EXPECT_NE(warning.find("can be read by other users"), std::string::npos) << warning;
        }
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
        EXPECT_EQ(warning.find("hunter2"), std::string::npos) << warning;
    }
}

}  // namespace
