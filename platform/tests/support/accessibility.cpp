// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

namespace testsupport {

// Asks a form what assistive technology and a scaled screen get from it, and reports deviations as
// lines of text, so that an empty string means agreement. The form-wide checks walk the same list
// of named descendants and put the object name at the head of a control's line. Names, rows and
// attribute runs come through QAccessible interfaces, while clipping and blur are worked out from
// font metrics, style rectangles and icon sizes. ScaledFormFaults shows the form before it runs
// the clipping and blur checks, so that they measure the exposed window.
QList<QWidget*> FormControls(QWidget* form) {
    QList<QWidget*> controls;
    for (QWidget* child : form->findChildren<QWidget*>()) {
        const QString name = child->objectName();
        // The search is recursive, so controls in nested containers count. Qt names inner parts
        // with this prefix (qt_scrollarea_viewport, for one), and a child without a name could not
        // be matched to an expectation.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls << child;
    }
    return controls;
}

QString AccessibleName(QWidget* widget) {
    // Qt's accessibility cache owns the interface, so it must not be deleted here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface == nullptr)
        return {};
    // Qt on Linux names a combo box by its current entry and leaves what the
    // box is to a labelling relation; a box without a label says it in its
    // description, which screen readers read right after the name.
    if (iface->role() == QAccessible::ComboBox && !iface->text(QAccessible::Description).isEmpty())
        return iface->text(QAccessible::Description);
    return iface->text(QAccessible::Name);
}

QString NameMismatches(QWidget* form, const QHash<QString, QString>& expected) {
    QStringList problems;
    // A copy to cross off: what is left after the walk are the controls the form lacks.
    QHash<QString, QString> missing = expected;
    for (QWidget* control : FormControls(form)) {
        const QString object = control->objectName();
        const QString name = AccessibleName(control);
        if (!expected.contains(object))
            problems << QStringLiteral("%1: unexpected control named \"%2\"").arg(object, name);
        else if (name != expected.value(object))
            problems << QStringLiteral("%1: \"%2\", expected \"%3\"")
                            .arg(object, name, expected.value(object));
        // Crossed off even when the name is wrong, so such a control gives one line and is not
        // also reported as absent.
        missing.remove(object);
    }
    // QHash keeps no fixed order, so these lines may come in a different order from run to run.
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        problems << QStringLiteral("%1: no such control").arg(it.key());
    return problems.join(QLatin1Char('\n'));
}

QStringList AccessibleRows(QWidget* widget) {
    QStringList rows;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface == nullptr)
        return rows;
    // The table interface is asked first; the text is read only from a widget that has none.
    if (QAccessibleTableInterface* table = iface->tableInterface()) {
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c) {
                QAccessibleInterface* cell = table->cellAt(r, c);
                // A missing cell becomes an empty string, so the cells after it keep their tab
                // position.
                cells << (cell != nullptr ? cell->text(QAccessible::Name) : QString());
            }
            rows << cells.join(QLatin1Char('\t'));
        }
        return rows;
    }
    if (QAccessibleTextInterface* text = iface->textInterface()) {
        const QString all = text->text(0, text->characterCount());
        // Splitting an empty string would give one empty row; the check makes an empty box give no
        // rows. A final newline does count: "a\n" gives "a" and "".
        if (!all.isEmpty())
            rows = all.split(QLatin1Char('\n'));
    }
    return rows;
}

QString ClippedCaptions(QWidget* form) {
    QStringList problems;
    for (QWidget* control : FormControls(form)) {
        if (!control->isVisibleTo(form))
            continue;
        const QString object = control->objectName();
        // Both rectangles are in the parent's coordinates. A control that just touches the
        // parent's edge is still inside.
        if (!control->parentWidget()->rect().contains(control->geometry()))
            problems << QStringLiteral("%1: sticks out of its parent").arg(object);
        const QFontMetrics metrics = control->fontMetrics();
        // Wrapping labels are left out because this measure does not wrap the text.
        // TextShowMnemonic keeps the "&" of a shortcut from counting as width.
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
            const QSize need = metrics.size(Qt::TextShowMnemonic, label->text());
            const QSize room = label->contentsRect().size();
            if (need.width() > room.width() || need.height() > room.height())
                problems << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                                .arg(object, label->text())
                                .arg(need.width())
                                .arg(need.height())
                                .arg(room.width())
                                .arg(room.height());
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            // The style works out the contents rectangle from an option, so the button's state,
            // text and picture are copied into one first.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The style puts the picture left of the text, 4 pixels apart.
            int need = metrics.size(Qt::TextShowMnemonic, button->text()).width();
            // Text 50 wide with a picture 16 wide needs 50 + 16 + 4 = 70; the picture alone needs
            // 16, without the gap.
            if (!button->icon().isNull())
                need += button->iconSize().width() + (button->text().isEmpty() ? 0 : 4);
            if (need > room.width() || metrics.height() > room.height())
                problems << QStringLiteral("%1: \"%2\" needs %3 wide, has %4x%5")
                                .arg(object, button->text())
                                .arg(need)
                                .arg(room.width())
                                .arg(room.height());
        }
    }
    return problems.join(QLatin1Char('\n'));
}

namespace {

// True when a single pixmap covers the drawn size in both directions. Drawn at 16x16 with ratio 2,
// the icon needs 32x32: 24x24 fails and 48x48 passes, since shrinking does not blow a picture up.
// An icon that lists no sizes fails.
bool HasPixmapFor(const QIcon& icon, QSize drawn, qreal ratio) {
    const QSize device = drawn * ratio;
    const QList<QSize> sizes = icon.availableSizes();
    return std::any_of(sizes.cbegin(), sizes.cend(), [&](QSize s) {
        return s.width() >= device.width() && s.height() >= device.height();
    });
}

} // namespace

QString BlurredPictures(QWidget* form) {
    QStringList problems;
    const qreal ratio = form->devicePixelRatioF();
    for (QWidget* control : FormControls(form)) {
        const QString object = control->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            if (!button->icon().isNull() &&
                !HasPixmapFor(button->icon(), button->iconSize(), ratio))
                problems << QStringLiteral("%1: picture blown up").arg(object);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
            const QAbstractItemModel* model = view->model();
            // Only top-level rows and their first column are looked at; a view without a model has
            // nothing to check.
            for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
                const QVariant picture = model->data(model->index(row, 0), Qt::DecorationRole);
                if (picture.canConvert<QIcon>() && !picture.value<QIcon>().isNull() &&
                    !HasPixmapFor(picture.value<QIcon>(), view->iconSize(), ratio))
                    problems
                        << QStringLiteral("%1: picture of row %2 blown up").arg(object).arg(row);
            }
        }
    }
    return problems.join(QLatin1Char('\n'));
}

QString ScaledFormFaults(QWidget* form, qreal ratio) {
    form->show();
    // Without an exposed window the later measurements would mean little, so this fault is
    // returned alone. A wrong ratio, in contrast, is noted and the other checks still run.
    if (!QTest::qWaitForWindowExposed(form))
        return QStringLiteral("the window never came on screen\n");
    QString faults;
    if (form->devicePixelRatioF() != ratio)
        faults += QStringLiteral("device pixel ratio %1, not %2\n")
                      .arg(form->devicePixelRatioF())
                      .arg(ratio);
    return faults + ClippedCaptions(form) + BlurredPictures(form);
}

namespace {

// Turns "name:value;name:value" into a map, so that two runs compare equal whatever order their
// attributes come in. A semicolon at the end adds no entry.
QHash<QString, QString> AttributeMap(const QString& attributes) {
    QHash<QString, QString> map;
    for (const QString& pair : attributes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        // Cut at the first colon, so a value may hold colons itself.
        map.insert(pair.left(colon), pair.mid(colon + 1));
    }
    return map;
}

} // namespace

QString AttributeRunMismatches(QWidget* box, QWidget* reference) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
    QAccessibleTextInterface* ref =
        QAccessible::queryAccessibleInterface(reference)->textInterface();
    if (text == nullptr || ref == nullptr)
        return QStringLiteral("no text interface");
    QStringList faults;
    const int count = text->characterCount();
    if (count != ref->characterCount())
        faults
            << QStringLiteral("%1 characters, reference %2").arg(count).arg(ref->characterCount());
    // With 3 characters this asks for -2 to 4: the special negative offsets, the characters 0 to
    // 2, the end, and one past it.
    for (int offset = -2; offset <= count + 1; ++offset) {
        // Both sides start from zero, so bounds that neither call sets compare equal.
        int start = 0;
        int end = 0;
        int refStart = 0;
        int refEnd = 0;
        const QHash<QString, QString> got = AttributeMap(text->attributes(offset, &start, &end));
        const QHash<QString, QString> want =
            AttributeMap(ref->attributes(offset, &refStart, &refEnd));
        QString fault;
        if (start != refStart || end != refEnd)
            fault = QStringLiteral("run %1-%2, reference %3-%4")
                        .arg(start)
                        .arg(end)
                        .arg(refStart)
                        .arg(refEnd);
        else if (offset >= 0 && offset < count && !(start <= offset && offset < end))
            fault = QStringLiteral("run %1-%2 without its character").arg(start).arg(end);
        // Goes one way: attributes that only the box gives are not reported. One that the box
        // lacks reads as an empty value.
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            if (got.value(it.key()) != it.value())
                fault += QStringLiteral(" %1:%2, reference %3")
                             .arg(it.key(), got.value(it.key()), it.value());
        // Attribute parts start with a space to separate them; trimming drops it when no bounds
        // fault comes before.
        if (!fault.isEmpty())
            faults << QStringLiteral("at %1: %2").arg(offset).arg(fault.trimmed());
    }
    return faults.join(QLatin1Char('\n'));
}

} // namespace testsupport
