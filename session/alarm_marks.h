// Alarms as marks in the recordings being made: an alarm that fires while File > Record
// Stream..., a kept session or a recording on alarm is writing goes into that capture's marks
// file (FILE.pcap.marks, comm/marks_file.h) with its UTC time, severity and message, so that
// its playback shows the alarm on the slider and the marker keys stop there. The captures
// themselves are never touched.
//
// Stateless; LinkSession calls it on the window's thread when SessionAlarms::alarmMarked
// arrives. Each mark is one small locked replacement of its file (platform/file_replace.h),
// which alarms are rare enough to afford on that thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alarms/alarm_rule.h"
#include "comm/marks_file.h"

// The mark of an alarm: kind "warning" or "critical" after its severity.
Mark AlarmMark(int64_t unixTimeNs, AlarmSeverity severity, const std::string& message);

// Appends `mark` to the marks file of each capture in `captures` (empty paths are passed
// over). Returns one text for each that could not be written ("cannot mark the alarm in
// /x/a.pcap.marks: Permission denied"); the others are written all the same.
std::vector<std::string> MarkRecordings(const std::vector<std::string>& captures, const Mark& mark);
