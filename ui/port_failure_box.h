// The box for a port that failed to open: "Failed to open COM3", what failed in words, and
// what to do about it. Window's thread.
#pragma once

#include <string>

#include "session/link_session.h"

// The box's text.
std::string PortFailureText(const PortFailure& failure);
// Shows it with one OK button.
void ShowPortFailureBox(const PortFailure& failure);
