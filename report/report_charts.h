// The match report's pictures as inline SVG: the link quality strip, the battery curve, the
// alarm timeline and the small plot of one value. Each scales to the page's width (a viewBox,
// width 100 %), draws with the page's own font and carries what it shows in <title>s, so a
// reader hovering a piece reads its figures. Pure functions of the figures; any thread.
#pragma once

#include <string>

#include "report/match_figures.h"

// One cell per quality bucket, coloured by the share of frames that arrived.
std::string QualityStripSvg(const MatchFigures& figures);
// The battery's volts over the capture, the rules' battery levels and the lowest point.
std::string BatteryCurveSvg(const MatchFigures& figures);
// A row per alarm that fired, a bar from its start to its end; empty when none fired.
std::string AlarmTimelineSvg(const MatchFigures& figures);
// Value `v` (kReportValueCount) over the capture, small.
std::string ValuePlotSvg(const MatchFigures& figures, int v);

// The quality strip's classes: how a bucket with `accepted` and `lost` frames is coloured.
enum class QualityClass { kGood, kFair, kPoor, kSilent };
QualityClass ClassOf(const QualityBucket& bucket);
