#include "ui/port_failure_box.h"

#include <QCoreApplication>

#include "ui/boxes.h"

std::string PortFailureText(const PortFailure& failure) {
    std::string text = QCoreApplication::translate("PortFailure", "Failed to open COM%1")
                           .arg(failure.port)
                           .toStdString() +
                       " -\n\n" + failure.problem;
    if (!failure.advice.empty()) text += "\n" + failure.advice;
    return text;
}

void ShowPortFailureBox(const PortFailure& failure) {
    ShowMessage(QString::fromStdString(PortFailureText(failure)));
}
