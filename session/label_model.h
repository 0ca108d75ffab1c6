// The 45 signal labels (link/packet_map.h numbers the signals) and whether they were edited
// since the last save. The one place a label's text lives: the dashboard's label controls,
// the plots and the settings file all read it here. Starts with the default texts.
//
// Owner's thread (the window's) only.
#pragma once

#include <QObject>
#include <array>
#include <string>

#include "link/default_labels.h"

class LabelModel : public QObject {
    Q_OBJECT

  public:
    LabelModel();

    // Label `label`'s text (UTF-8); "" for a number outside 0..44.
    const std::string& text(int label) const;
    // Sets it; `changed` follows when the text differs.
    void SetText(int label, const std::string& text);

    // Labels were edited since they were last saved (or loaded).
    bool modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

  signals:
    void changed(int label);

  private:
    std::array<std::string, kLabelCount> m_texts;
    bool m_modified = false;
};
