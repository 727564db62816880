#pragma once

// The box layouts pages build their columns and rows from: no margins unless
// asked, `spacing` apart, installed on `owner`.
// Threads: main thread only.

#include <QMargins>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace dravik {

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {});
QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins = {});
// Deletes every item of `layout`, the widgets in it and in its inner boxes.
void clearLayout(QBoxLayout* layout);

}  // namespace dravik
