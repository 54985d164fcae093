#pragma once

#include <QColor>
#include <QIcon>

class QWidget;

namespace cuewise::formstyle {

// The theme of the form controls.
QColor primary();
QColor errorRed();
QColor disabledGrey();

// Large label (node titles), medium title (closed drop-downs), medium label (check-box texts).
void largeLabel(QWidget *w);
void mediumTitle(QWidget *w);
void mediumLabel(QWidget *w, bool disabled = false);
void errorText(QWidget *w); // red, 15 px

enum class FormIcon { eye, eyeOff, close, arrowDown };
QIcon icon(FormIcon kind);

} // namespace cuewise::formstyle
