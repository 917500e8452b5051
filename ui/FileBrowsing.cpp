/*
 * Runs the chain from drive box to directory list to file list, where each stage pushes its
 * directory to the next. A chosen drive or an opened row ends in
 * DirectoryListBox::setDirectoryPath, which rebuilds the rows, refills the linked file list and
 * then emits directoryChanged, by which the drive box follows. Rows carry their raw bytes under
 * pathRole, and those bytes, not the shown text, are used to open a folder or report a file.
 * Linking two controls copies the current directory across at once, so the order in which they are
 * created and linked leaves no stage behind.
 */
#include "FileBrowsing.h"

#include "Controls.h"
#include "DirectoryListing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

#include <algorithm>

namespace quillbox {
namespace {

constexpr int pathRole = Qt::UserRole;      // the path's bytes
constexpr int nameRole = Qt::UserRole + 1;  // the folder's name as shown, without the indentation

// The length is passed along, so the bytes are copied whole and the array does not depend on the
// view's storage afterwards.
QByteArray bytesOf(std::string_view text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}

std::string bytesIn(const QVariant& data)
{
    const QByteArray bytes = data.toByteArray();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A root is returned whole because cutting "/" after its last separator would leave an empty
// caption.
std::string lastComponent(const std::string& path, bool isRoot)
{
    if (isRoot)
        return path;
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string pathToBytes(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString pathFromBytes(std::string_view bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. For example, the bytes 63 61 66 E9 end in an unfinished sequence, so they
    // are read as Latin-1 and show as "café".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so naming the type here,
    // not auto, is what makes hasError below meaningful.
    QString text = utf8(bytesOf(bytes));
    if (utf8.hasError())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

// ---- DriveComboBox

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // activated fires for a user's choice only, so the setCurrentIndex in showDirectory does not
    // come back here and change the directory to the volume's root.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (dirList_ && index >= 0)
            dirList_->setDirectoryPath(bytesIn(itemData(index, pathRole)));
    });
    refresh();
}

void DriveComboBox::setDirList(DirectoryListBox* dirList)
{
    // The connection below has this box as its context, so this call drops it and a list linked
    // earlier no longer moves the selection.
    if (dirList_)
        disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = dirList;
    if (!dirList_)
        return;
    connect(dirList_, &DirectoryListBox::directoryChanged, this,
            [this] { showDirectory(dirList_->directoryPath()); });
    showDirectory(dirList_->directoryPath());
}

void DriveComboBox::refresh()
{
    clear();
    for (const auto& volume : mountedVolumes())
        addItem(QDir::toNativeSeparators(pathFromBytes(volume)), bytesOf(volume));
    if (dirList_)
        showDirectory(dirList_->directoryPath());
}

void DriveComboBox::showDirectory(const std::string& dir)
{
    // The volume a directory lies on is the longest mount point that contains it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const std::string volume = bytesIn(itemData(i, pathRole));
        // A prefix counts only if it ends at a separator: with volumes "/" and "/mnt", "/mnt/data"
        // lies on both and the longer "/mnt" wins, while "/mntx" lies only on "/". A directory
        // shorter than the volume already fails the compare, so the indexing further on stays
        // within the string.
        const bool inside = dir.compare(0, volume.size(), volume) == 0
            && (dir.size() == volume.size() || volume.back() == '/' || volume.back() == '\\'
                || dir[volume.size()] == '/' || dir[volume.size()] == '\\');
        if (inside && static_cast<qsizetype>(volume.size()) > bestLength) {
            best = i;
            bestLength = static_cast<qsizetype>(volume.size());
        }
    }
    // With no volume matching, the box keeps the selection it has.
    if (best >= 0)
        setCurrentIndex(best);
}

// ---- DirectoryListBox

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    keepFrameWhole(*this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
    // The folder the program was started in, as the system names it (not as Qt decodes it).
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        setDirectoryPath(current.string());
}

QString DirectoryListBox::directory() const
{
    return pathFromBytes(directory_);
}

void DirectoryListBox::setDirectory(const QString& directory)
{
    setDirectoryPath(pathToBytes(directory));
}

// Rebuilds the list as a tree: the chain from the root down to the directory, each one step
// deeper, then its subfolders one step below that. For a chain of "/", "/usr" and "/usr/lib" the
// rows are 0 to 2, directoryRow_ is 2 and the subfolders are indented three steps. An empty chain
// leaves the directory, the rows and the file list as they were.
void DirectoryListBox::setDirectoryPath(const std::string& dir)
{
    const Lines chain = ancestorDirectories(dir);
    if (chain.empty())
        return; // not an absolute path: nothing to show it under
    directory_ = chain.back();
    // The rows are about to change, so letters typed for the old ones must not be continued.
    sinceTyped_.invalidate();

    clear();
    const QString indent = QStringLiteral("  ");
    int depth = 0;
    for (const auto& ancestor : chain) {
        const QString shown = QDir::toNativeSeparators(pathFromBytes(lastComponent(ancestor, depth == 0)));
        auto* item = new QListWidgetItem(indent.repeated(depth) + shown, this);
        item->setData(pathRole, bytesOf(ancestor));
        // Kept apart from the item's text, whose indentation would defeat the prefix test in
        // keyboardSearch.
        item->setData(nameRole, shown);
        item->setData(Qt::AccessibleTextRole, shown);
        ++depth;
    }
    const int currentRow = count() - 1;
    directoryRow_ = currentRow;
    for (const auto& name : subdirectoryNames(chain.back())) {
        const QString shown = pathFromBytes(name);
        auto* item = new QListWidgetItem(indent.repeated(depth) + shown, this);
        item->setData(pathRole, bytesOf(joinPath(chain.back(), name)));
        item->setData(nameRole, shown);
        item->setData(Qt::AccessibleTextRole, shown);
    }
    setCurrentRow(currentRow);

    // The file list is refilled before the signal goes out, so a receiver of directoryChanged
    // finds both lists at the new directory.
    if (fileList_)
        fileList_->setDirectoryPath(directory_);
    emit directoryChanged(directory());
}

void DirectoryListBox::setFileList(FileListBox* fileList)
{
    fileList_ = fileList;
    if (fileList_)
        fileList_->setDirectoryPath(directory_);
}

void DirectoryListBox::openRow(int row)
{
    const QListWidgetItem* target = item(row);
    if (!target)
        return;
    // Copied before the list is rebuilt, which deletes the item.
    const std::string path = bytesIn(target->data(pathRole));
    setDirectoryPath(path);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentRow() >= 0) {
            openRow(currentRow());
            event->accept();
            return;
        }
    }
    if (event->text().isEmpty() || !event->text().front().isPrint())
        sinceTyped_.invalidate();  // a moving key ends the letters typed so far
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        // The ancestors stand in order above the current directory, so the row before it is its
        // parent. At the root, row 0, the key does nothing but is still accepted.
        if (directoryRow_ > 0)
            openRow(directoryRow_ - 1);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

bool DirectoryListBox::event(QEvent* event)
{
    return paintListFrame(*this, event) || QListWidget::event(event);
}

void DirectoryListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    paintListFocus(*this);
}

void DirectoryListBox::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || count() == 0)
        return;
    // The elapsed time has to be read before start() resets it; an invalidated timer begins a new
    // search.
    const bool goesOn = sinceTyped_.isValid() && sinceTyped_.elapsed() < QApplication::keyboardInputInterval();
    sinceTyped_.start();
    typed_ = goesOn ? typed_ + search : search;
    // One letter typed over and over walks through the folders that start with it.
    const bool oneLetter = typed_.count(typed_.front()) == typed_.size();
    const QString wanted = oneLetter ? typed_.left(1) : typed_;
    // A longer prefix may still fit the folder it found; a new search starts below the selected one.
    const int from = std::max(currentRow(), 0) + (oneLetter ? 1 : 0);
    // Tries each row once, wrapping at the end. With five rows and row 3 current, a single letter
    // tries 4, 0, 1, 2, 3, so the current row comes last; a longer prefix starts with row 3
    // itself. Without a match the selection stays.
    for (int i = 0; i < count(); ++i) {
        const int row = (from + i) % count();
        if (item(row)->data(nameRole).toString().startsWith(wanted, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            scrollToItem(item(row));
            return;
        }
    }
}

// ---- FileListBox

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent), mask_(QStringLiteral("*.*"))
{
    keepFrameWhole(*this);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString FileListBox::mask() const
{
    return mask_;
}

void FileListBox::setMask(const QString& mask)
{
    mask_ = mask;
    refresh();
}

QString FileListBox::directory() const
{
    return pathFromBytes(directory_);
}

void FileListBox::setDirectory(const QString& directory)
{
    setDirectoryPath(pathToBytes(directory));
}

void FileListBox::setDirectoryPath(const std::string& directory)
{
    directory_ = directory;
    // Emptied first so that refresh finds no selected name; otherwise a file of the same name in
    // the new directory would come up selected.
    clear();
    refresh();
}

Lines FileListBox::fileNamePaths() const
{
    Lines names;
    names.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        names.push_back(bytesIn(item(i)->data(pathRole)));
    return names;
}

bool FileListBox::event(QEvent* event)
{
    // paintListFrame takes the paint event of the list widget itself, and the base class then does
    // not see it; the rows are painted on the viewport and arrive in paintEvent.
    return paintListFrame(*this, event) || QListWidget::event(event);
}

void FileListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    paintListFocus(*this);
}

QStringList FileListBox::fileNames() const
{
    QStringList names;
    names.reserve(count());
    for (int i = 0; i < count(); ++i)
        names.push_back(item(i)->text());
    return names;
}

void FileListBox::refresh()
{
    // Read before clear() deletes the item. The name is compared as bytes, since different names
    // could decode to the same text.
    const std::string selected = currentRow() >= 0 ? bytesIn(currentItem()->data(pathRole)) : std::string();
    clear();
    if (directory_.empty())
        return;
    int keep = -1;
    for (const auto& name : matchingFileNames(directory_, pathToBytes(mask_))) {
        if (!selected.empty() && name == selected)
            keep = count();
        auto* item = new QListWidgetItem(pathFromBytes(name), this);
        item->setData(pathRole, bytesOf(name));
    }
    // If the name is gone or nothing was selected, keep is still -1, which leaves the list without
    // a current row.
    setCurrentRow(keep);
}

} // namespace quillbox
