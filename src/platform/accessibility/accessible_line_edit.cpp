// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility/accessible_line_edit.h"

#include <QFontMetrics>
#include <QValidator>

#include "platform/accessibility/accessible_text_segments.h"

namespace {

QString Reported(const TextSegment& segment, int* startOffset, int* endOffset) {
  *startOffset = segment.start;
  *endOffset = segment.end;
  return segment.text;
}

}  // namespace

AccessibleLineEdit::AccessibleLineEdit(QLineEdit* box)
    : QAccessibleWidget(box, QAccessible::EditableText) {}

QLineEdit* AccessibleLineEdit::box() const {
  return static_cast<QLineEdit*>(widget());
}

QString AccessibleLineEdit::readableText() const {
  return box()->echoMode() == QLineEdit::Normal ? box()->text() : QString();
}

int AccessibleLineEdit::resolved(int offset) const {
  if (offset == -2) {
    return box()->cursorPosition();
  }
  return offset == -1 ? characterCount() : offset;
}

QString AccessibleLineEdit::text(QAccessible::Text t) const {
  QString value;
  if (t == QAccessible::Value) {
    if (box()->echoMode() == QLineEdit::Normal) {
      value = box()->text();
    } else if (box()->echoMode() != QLineEdit::NoEcho) {
      value = QString(box()->text().size(), QLatin1Char('*'));
    }
  }
  return value.isEmpty() ? QAccessibleWidget::text(t) : value;
}

void AccessibleLineEdit::setText(QAccessible::Text t, const QString& text) {
  if (t != QAccessible::Value) {
    QAccessibleWidget::setText(t, text);
    return;
  }
  QString newText = text;
  int position = 0;
  if (box()->validator() != nullptr &&
      box()->validator()->validate(newText, position) != QValidator::Acceptable) {
    return;
  }
  box()->setText(newText);
}

QAccessible::State AccessibleLineEdit::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  if (box()->isReadOnly()) {
    state.readOnly = true;
  } else {
    state.editable = true;
  }
  state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
  state.selectableText = true;
  return state;
}

void* AccessibleLineEdit::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) {
    return static_cast<QAccessibleTextInterface*>(this);
  }
  if (type == QAccessible::EditableTextInterface) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

void AccessibleLineEdit::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex == 0 && box()->hasSelectedText()) {
    *startOffset = box()->selectionStart();
    *endOffset = box()->selectionEnd();
  }
}

int AccessibleLineEdit::selectionCount() const {
  return box()->hasSelectedText() ? 1 : 0;
}

void AccessibleLineEdit::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void AccessibleLineEdit::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) {
    box()->deselect();
  }
}

void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) {
    box()->setSelection(startOffset, endOffset - startOffset);
  }
}

int AccessibleLineEdit::cursorPosition() const {
  return box()->cursorPosition();
}

void AccessibleLineEdit::setCursorPosition(int position) {
  box()->setCursorPosition(position);
}

QString AccessibleLineEdit::text(int startOffset, int endOffset) const {
  if (startOffset > endOffset) {
    return {};
  }
  return readableText().mid(startOffset, endOffset - startOffset);
}

QString AccessibleLineEdit::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
  if (box()->echoMode() != QLineEdit::Normal) {
    return Reported({}, startOffset, endOffset);
  }
  return Reported(SegmentBefore(readableText(), resolved(offset), boundaryType), startOffset,
                  endOffset);
}

QString AccessibleLineEdit::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
  if (box()->echoMode() != QLineEdit::Normal) {
    return Reported({}, startOffset, endOffset);
  }
  return Reported(SegmentAfter(readableText(), resolved(offset), boundaryType), startOffset,
                  endOffset);
}

QString AccessibleLineEdit::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  if (box()->echoMode() != QLineEdit::Normal) {
    return Reported({}, startOffset, endOffset);
  }
  return Reported(SegmentAt(readableText(), resolved(offset), boundaryType), startOffset,
                  endOffset);
}

int AccessibleLineEdit::characterCount() const {
  return static_cast<int>(box()->text().size());
}

QRect AccessibleLineEdit::characterRect(int offset) const {
  const QString shown = readableText();
  if (offset < 0 || offset >= shown.size()) {
    return {};
  }
  // From the cursor's place on the screen, which takes the margins and the
  // scrolled part into account, by the width of the text in between.
  const QFontMetrics metrics(box()->font());
  const QRect cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset)) -
                metrics.horizontalAdvance(shown.left(box()->cursorPosition()));
  const QRect character(x, cursor.y(), metrics.horizontalAdvance(shown.mid(offset, 1)),
                        metrics.height());
  return character.translated(box()->mapToGlobal(QPoint(0, 0)));
}

int AccessibleLineEdit::offsetAtPoint(const QPoint& point) const {
  return box()->cursorPositionAt(box()->mapFromGlobal(point));
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex) {
  box()->setCursorPosition(endIndex);
  box()->setCursorPosition(startIndex);
}

QString AccessibleLineEdit::attributes(int offset, int* startOffset, int* endOffset) const {
  // A text box's text has no attributes of its own.
  *startOffset = *endOffset = offset;
  return {};
}

void AccessibleLineEdit::deleteText(int startOffset, int endOffset) {
  box()->setText(box()->text().remove(startOffset, endOffset - startOffset));
}

void AccessibleLineEdit::insertText(int offset, const QString& text) {
  box()->setText(box()->text().insert(offset, text));
}

void AccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString& text) {
  box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
}
