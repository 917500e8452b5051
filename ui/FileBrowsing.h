#pragma once

// The linked browsing controls of the form file page: a drive box that drives a directory list, which drives a
// file list. Paths and names are kept as the system's bytes from the listing to the model, whatever their
// encoding; only what is shown of them is decoded. The listings themselves come from the model.

#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include "base/TextLines.h"

#include <string>
#include <string_view>

namespace quillbox {

// A path or name as shown: its bytes read as UTF-8 where they are UTF-8, otherwise byte by byte as Latin-1, so
// that a name in an older 8-bit encoding shows whole rather than as replacement marks.
QString pathFromBytes(std::string_view bytes);
// The bytes of a path typed or shown as text (UTF-8): only for paths that came as text, never for a listed one.
std::string pathToBytes(const QString& path);

class DirectoryListBox;
class FileListBox;

// The mounted volumes, the root first; choosing one makes it the linked directory list's directory.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    void setDirList(DirectoryListBox* dirList);
    void refresh();

private:
    void showDirectory(const std::string& directory);

    DirectoryListBox* dirList_ = nullptr;
};

// The current directory's ancestors and subdirectories; a double click (or Enter) opens one, which refills
// the linked file list.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    // The current directory, as bytes and as shown.
    const std::string& directoryPath() const { return directory_; }
    QString directory() const;
    void setDirectoryPath(const std::string& directory);
    void setDirectory(const QString& directory);
    void setFileList(FileListBox* fileList);

    // Makes the directory of the given row current, as a double click or Enter on it does.
    void openRow(int row);

    // Type-ahead: selects the next folder whose name, the indentation left aside, starts with the letters
    // typed in quick succession; the same letter typed again goes on to the next folder with it.
    void keyboardSearch(const QString& search) override;

signals:
    void directoryChanged(const QString& directory);

protected:
    // Enter opens the selected folder, Backspace the parent of the current directory.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string directory_;
    int directoryRow_ = -1;  // the row of the current directory, below its ancestors
    FileListBox* fileList_ = nullptr;
    QString typed_;
    QElapsedTimer sinceTyped_;
};

// The current directory's files that match the mask, sorted; at most one selected.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    QString mask() const;
    void setMask(const QString& mask);
    const std::string& directoryPath() const { return directory_; }
    QString directory() const;
    void setDirectoryPath(const std::string& directory);
    void setDirectory(const QString& directory);
    // The listed file names, in list order, as bytes and as shown.
    Lines fileNamePaths() const;
    QStringList fileNames() const;
    // Lists the directory again, keeping the selected name where it is still there.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString mask_;
    std::string directory_;
};

} // namespace quillbox
