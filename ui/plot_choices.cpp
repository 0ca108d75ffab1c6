/*
 * Turns a plot's choices into text and back, keeping no state between calls. The text nests by
 * separator: '|' between plots, ';' between parts, ',' between items and ':' between fields. None
 * of these occurs in the numbers or words written, so nothing needs escaping. Reading starts from
 * the defaults and overwrites a choice when its value reads whole, so the parts may come in any
 * order.
 */
#include "ui/plot_choices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ui/plot_signals.h"

namespace {

// Number texts go through to_chars/from_chars: the C library's would follow the user's
// locale, which Qt sets, and write "0,5" where the store expects "0.5".
std::string NumberText(double value) {
    // The shortest exact form of a double takes at most 24 characters, so the conversion cannot
    // run out of room.
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so a range survives saving and loading unchanged.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Succeeds only when the whole text is the number: "60s", " 60" and an empty text all fail. On
// failure `value` is left alone, so the caller's default stands.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    T parsed{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

// Gives at least one part: an empty text yields one empty part, and "a,,b" yields three. The parts
// are views into `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

int NearestWindowChoice(int seconds) {
    int best = kWindowChoices[0];
    for (int choice : kWindowChoices) {
        // The strict comparison keeps the earlier choice on a tie: 45 is 15 away from both 30 and
        // 60 and becomes 30.
        if (std::abs(choice - seconds) < std::abs(best - seconds)) best = choice;
    }
    return best;
}

bool ParseRange(std::string_view lo, std::string_view hi, ValueAxis& range) {
    double from = 0, to = 0;
    // from_chars also accepts "inf" and "nan", hence the finite checks. An axis needs some height,
    // so equal ends are refused too, and `range` is then left untouched.
    if (!ParseNumber(lo, from) || !ParseNumber(hi, to) || !std::isfinite(from) ||
        !std::isfinite(to) || !(from < to)) {
        return false;
    }
    range = {from, to};
    return true;
}

std::string RangeText(const ValueAxis& range) {
    return NumberText(range.lo) + ":" + NumberText(range.hi);
}

// Indexed by the value of TriggerSource when writing and cast back to it when reading, so the
// order here has to match the enum.
constexpr const char* kSourceWords[] = {"off", "rise", "fall", "alarm"};

// A rising trigger on signal 40 at level 0.5, normal mode, 25 percent, gives
// "rise:40:0.5:normal:25".
std::string TriggerText(const TriggerChoice& t) {
    if (t.source == TriggerSource::kOff) return "off";
    return std::string(kSourceWords[static_cast<int>(t.source)]) + ":" +
           std::to_string(t.signalId) + ":" + NumberText(t.level) + ":" +
           (t.mode == TriggerMode::kNormal ? "normal" : "single") + ":" +
           std::to_string(t.preTriggerPercent);
}

// A trigger that does not read whole is none at all: half of one would fire on the wrong
// signal or level.
TriggerChoice ParseTrigger(std::string_view text) {
    const std::vector<std::string_view> f = Split(text, ':');
    TriggerChoice t;
    // "off" is a single field and leaves here with the default trigger.
    if (f.size() != 5) return {};
    int source = -1;
    // Starts at 1 because "off" is no source for a text of five fields.
    for (int i = 1; i < 4; ++i) {
        if (f[0] == kSourceWords[i]) source = i;
    }
    if (source < 0 || !ParseNumber(f[1], t.signalId) || t.signalId < 0 ||
        t.signalId >= kPlotSignalCount || !ParseNumber(f[2], t.level) || !std::isfinite(t.level) ||
        (f[3] != "single" && f[3] != "normal") || !ParseNumber(f[4], t.preTriggerPercent) ||
        t.preTriggerPercent < 0 || t.preTriggerPercent > kMaxPreTriggerPercent) {
        // `t` may already hold some of the fields by now, so a fresh value is returned instead.
        return {};
    }
    t.source = static_cast<TriggerSource>(source);
    t.mode = f[3] == "normal" ? TriggerMode::kNormal : TriggerMode::kSingle;
    return t;
}

}  // namespace

std::string FormatPlotChoices(const PlotChoices& choices) {
    std::string text = "signals=";
    for (std::size_t i = 0; i < choices.signalIds.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(choices.signalIds[i]);
    }
    text += ";window=" + std::to_string(choices.windowSeconds);
    text += choices.stacked ? ";layout=stacked" : ";layout=shared";
    text += ";y=";
    text += choices.sharedY ? RangeText(*choices.sharedY) : "auto";
    // Written even when empty: its presence tells this text from one of before lane ranges.
    text += ";lanes=";
    bool first = true;
    // The map runs in ascending ID order, so the text does not depend on the order in which the
    // ranges were set.
    for (const auto& [id, range] : choices.laneY) {
        if (!first) text += ',';
        first = false;
        text += std::to_string(id) + ":" + RangeText(range);
    }
    // Only when there is one: a text without a trigger reads as none.
    if (choices.trigger.source != TriggerSource::kOff)
        text += ";trigger=" + TriggerText(choices.trigger);
    return text;
}

PlotChoices ParsePlotChoices(std::string_view text) {
    PlotChoices choices;
    // Whether the text has a lanes part is known only after the loop, as it may come after y. An
    // empty "lanes=" sets this as well.
    bool hasLanes = false;
    for (std::string_view part : Split(text, ';')) {
        const std::size_t eq = part.find('=');
        // An empty text ends up here as one part without '=', and so gives the defaults.
        if (eq == std::string_view::npos) continue;
        const std::string_view key = part.substr(0, eq);
        const std::string_view value = part.substr(eq + 1);
        if (key == "signals") {
            for (std::string_view item : Split(value, ',')) {
                int id = -1;
                // A repeated ID counts once, at its first place: "3,7,3" gives 3, 7. An empty list
                // gives one empty item, which is no number and adds nothing.
                if (ParseNumber(item, id) && id >= 0 && id < kPlotSignalCount &&
                    std::find(choices.signalIds.begin(), choices.signalIds.end(), id) ==
                        choices.signalIds.end()) {
                    choices.signalIds.push_back(id);
                }
            }
        } else if (key == "window") {
            int seconds = 0;
            // A length the selector does not offer moves to the nearest one it does; an unreadable
            // one leaves the default.
            if (ParseNumber(value, seconds)) choices.windowSeconds = NearestWindowChoice(seconds);
        } else if (key == "layout") {
            if (value == "stacked" || value == "shared") choices.stacked = value == "stacked";
        } else if (key == "y") {
            const std::vector<std::string_view> ends = Split(value, ':');
            ValueAxis range{};
            if (value == "auto") {
                choices.sharedY.reset();
            } else if (ends.size() == 2 && ParseRange(ends[0], ends[1], range)) {
                choices.sharedY = range;
            }
        } else if (key == "trigger") {
            choices.trigger = ParseTrigger(value);
        } else if (key == "lanes") {
            hasLanes = true;
            for (std::string_view item : Split(value, ',')) {
                const std::vector<std::string_view> fields = Split(item, ':');
                int id = -1;
                ValueAxis range{};
                if (fields.size() == 3 && ParseNumber(fields[0], id) && id >= 0 &&
                    id < kPlotSignalCount && ParseRange(fields[1], fields[2], range)) {
                    // When an ID appears twice, the later range wins. The ID need not be among the
                    // plotted signals.
                    choices.laneY[id] = range;
                }
            }
        }
    }
    // One range for every lane, as it was: the line lanes keep it, while the step lanes,
    // which it drew flat, take their automatic ones.
    if (!hasLanes && choices.sharedY) {
        // Needs both the signals and the shared range, hence its place after the loop. The shared
        // range itself stays set.
        for (int id : choices.signalIds) {
            if (!IsStepSignal(id)) choices.laneY[id] = *choices.sharedY;
        }
    }
    return choices;
}

std::string FormatPlotList(const std::vector<PlotChoices>& plots) {
    std::string text;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (i > 0) text += '|';
        text += FormatPlotChoices(plots[i]);
    }
    return text;
}

std::vector<PlotChoices> ParsePlotList(std::string_view text) {
    std::vector<PlotChoices> plots;
    // Split would return one empty part, which would open a default plot where the list has none.
    if (text.empty()) return plots;
    for (std::string_view part : Split(text, '|')) {
        if (plots.size() == kMaxRestoredPlots) break;
        plots.push_back(ParsePlotChoices(part));
    }
    return plots;
}
