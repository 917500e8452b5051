#include "Accessible.h"

#include "Main.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quillbox {
namespace {

// A panel is read as its caption, a text that changes while a run goes on; a panel whose caption does not show
// (the picture's frame, the completion panel that holds labels) is a group named by the window.
class AccessiblePanel : public QAccessibleWidget {
public:
    explicit AccessiblePanel(Panel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}
    QAccessible::Role role() const override
    {
        return widget()->accessibleName().isEmpty() ? QAccessible::StaticText : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const Panel*>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

// Decorations: the step markers and the picture are graphics, the bevels separators.
class AccessibleDecoration : public QAccessibleWidget {
public:
    AccessibleDecoration(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
};

// The drive box is named as the window names it: on this platform Qt names a combo box by its current item,
// which a screen reader then reads twice and never as what the box is for. The item is its value.
class AccessibleDriveBox : public QAccessibleWidget {
public:
    explicit AccessibleDriveBox(DriveComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const DriveComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* controlInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("quillbox::Panel"))
        return new AccessiblePanel(static_cast<Panel*>(object));
    if (className == QLatin1String("quillbox::DriveComboBox"))
        return new AccessibleDriveBox(static_cast<DriveComboBox*>(object));
    if (className == QLatin1String("quillbox::Bevel"))
        return new AccessibleDecoration(static_cast<QWidget*>(object), QAccessible::Separator);
    if (className == QLatin1String("quillbox::TTriShape") || className == QLatin1String("quillbox::Image"))
        return new AccessibleDecoration(static_cast<QWidget*>(object), QAccessible::Graphic);
    if (className == QLatin1String("quillbox::NotebookPage"))
        return new AccessibleDecoration(static_cast<QWidget*>(object), QAccessible::PropertyPage);
    return nullptr;
}

// A caption as a name: without its accelerator mark, the trailing colon of a label, or the arrows of a button.
QString nameOf(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption.remove(QLatin1Char('<'));
    caption.remove(QLatin1Char('>'));
    caption = caption.simplified();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

} // namespace

void installAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(controlInterface);
        return true;
    }();
    static_cast<void>(installed);
}

QString pairRowName(const QString& source, const QString* destination)
{
    if (!destination)
        return source + QStringLiteral(", waiting for its destination");
    return source + QStringLiteral(" to ") + *destination;
}

void nameControls(TfmMain& w)
{
    // Lists and the drive box, from the label above them.
    w.listF->setAccessibleName(nameOf(w.Label6->text()));
    w.DriveComboBox1->setAccessibleName(QStringLiteral("Drive"));
    w.dirs->setAccessibleName(QStringLiteral("Folders"));
    w.files->setAccessibleName(QStringLiteral("Form files"));
    for (QWidget* browsing : {static_cast<QWidget*>(w.DriveComboBox1), static_cast<QWidget*>(w.dirs),
                              static_cast<QWidget*>(w.files)})
        browsing->setAccessibleDescription(nameOf(w.Label7->text()));
    w.btnBack->setAccessibleName(nameOf(w.btnBack->text()));
    w.listC->setAccessibleName(QStringLiteral("Components"));
    w.list->setAccessibleName(QStringLiteral("Swap pairs"));

    // The file page's buttons read as their words; the two Remove buttons say what they remove.
    for (SpeedButton* button : {w.btnaddF, w.btndelF, w.btnAddAllF, w.btnDelFAll})
        button->setAccessibleName(nameOf(button->text()));
    w.btnRemC->setAccessibleName(QStringLiteral("Remove component"));
    w.btnRemoveSD->setAccessibleName(QStringLiteral("Remove pair"));

    // The progress panels are read as their captions, each described by its label.
    w.panfile->setAccessibleDescription(nameOf(w.Label17->text()));
    w.panstat->setAccessibleDescription(nameOf(w.Label18->text()));
    w.panChg->setAccessibleDescription(nameOf(w.Label11->text()));
    w.panDone->setAccessibleName(QStringLiteral("Operation complete"));
    w.Panel2->setAccessibleName(QStringLiteral("Picture"));
    w.PicImage->setAccessibleName(QStringLiteral("A form whose edit box becomes a new class"));
    for (TTriShape* marker : {w.TriShape1, w.TriShape2, w.TriShape3, w.TriShape4})
        marker->setAccessibleName(QStringLiteral("Step marker"));

    // Each page by its step.
    const QStringList pages = {QStringLiteral("Introduction"), nameOf(w.Label10->text()), nameOf(w.Label12->text()),
                               nameOf(w.Label16->text())};
    for (int i = 0; i < w.NB->count() && i < pages.size(); ++i)
        w.NB->widget(i)->setAccessibleName(pages[i]);
    w.NB->setAccessibleName(QStringLiteral("Wizard pages"));
}

} // namespace quillbox
