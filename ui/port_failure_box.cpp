/*
 * Turns a failed port opening into message text and shows that text in a box.
 */
#include "ui/port_failure_box.h"

#include "base/diag.h"
#include "base/message_box.h"

std::string PortFailureText(const PortFailure& failure) {
    std::string text =
        "Failed to open COM" + std::to_string(failure.port) + " -\n\n" + failure.problem;
    // Empty advice adds nothing, so the text ends with the problem.
    if (!failure.advice.empty()) text += "\n" + failure.advice;
    return text;
}

int ShowPortFailureBox(const PortFailure& failure) {
    return ShowBox(nullptr, PortFailureText(failure).c_str(), g_appName, MB_OK);
}
