// The box for a recording that stopped playing by itself because its file changed under it
// (cut short, emptied, overwritten) or could not be read: what happened, and Back to Live. It
// waits for no answer: the window goes on painting while it is up, and a second failure
// replaces nothing. Window's thread.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// Shows the box over `parent` for the recording `fileName` and the player's words `why`;
// `backToLive` runs when the user chooses Back to Live. Returns the box (it deletes itself
// when closed).
QMessageBox* ShowPlaybackFailureBox(QWidget* parent, const QString& fileName, const QString& why,
                                    std::function<void()> backToLive);
