/*
 * Keeps the label texts and ignores edits to numbers out of range.
 */
#include "session/label_model.h"

LabelModel::LabelModel() {
    for (int label = 0; label < kLabelCount; ++label) m_texts[label] = kDefaultLabels[label];
}

const std::string& LabelModel::text(int label) const {
    // Static, so the returned reference outlives the call.
    static const std::string kNone;
    return label >= 0 && label < kLabelCount ? m_texts[label] : kNone;
}

void LabelModel::SetText(int label, const std::string& text) {
    if (label < 0 || label >= kLabelCount || m_texts[label] == text) return;
    m_texts[label] = text;
    // Emitted after the store, so a slot reads the new text.
    emit changed(label);
}
