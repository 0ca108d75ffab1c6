#!/usr/bin/env bash
# Finds user-visible texts that do not go through tr(): a string literal handed straight (or
# wrapped in QStringLiteral, QString, QLatin1String) to a call that shows it: a widget's text,
# title, tool tip or placeholder, a menu item, a form row, a button, a box or an input dialog.
# Literals without two letters in a row, and paths, are no words to translate.
#   tr_check.sh FILE...   prints each such literal as FILE:LINE: "TEXT"; status 1 if any
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
perl -0777 -ne '
  my $text = $_;
  $text =~ s{^[ \t]*//[^\n]*}{}mg;  # whole-line comments, whatever they quote
  my $wrap = qr/(?:(?:QStringLiteral|QString::fromUtf8|QString|QLatin1String)\(\s*)?/;
  my $setter = qr/\b(?:setText|setWindowTitle|setToolTip|setStatusTip|setWhatsThis|
      setPlaceholderText|setTitle|setLabelText|showMessage|addAction|addMenu|addRow|addButton|
      addItem|addTab|setHorizontalHeaderLabels)\(\s*/x;
  my $widget = qr/\bnew\s+(?:QLabel|QPushButton|QCheckBox|QRadioButton|QGroupBox|QAction|
      QMenu|QToolButton)\(\s*/x;
  my $box = qr/\b(?:QMessageBox|QInputDialog|QFileDialog)::\w+\((?:[^,;()]|\([^()]*\))*,\s*/;
  while ($text =~ /(?:$setter|$widget|$box)$wrap"((?:[^"\\\n]|\\.)*)"/g) {
    my ($literal, $at) = ($1, $-[1]);
    next unless $literal =~ /[A-Za-z]{2}/ && $literal !~ m{^/};
    my $line = 1 + (substr($text, 0, $at) =~ tr/\n//);
    print "$ARGV:$line: \"$literal\"\n";
    $found = 1;
  }
  END { exit($found ? 1 : 0) }
' "$@"
