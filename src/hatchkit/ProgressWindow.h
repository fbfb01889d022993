/*
 * A labelled window whose bar stays busy until setProgress sets its range and value.
 */
#pragma once

#include <QWidget>

class QProgressBar;

namespace Hatchkit {

class ProgressWindow : public QWidget
{
    Q_OBJECT

public:
    ProgressWindow();

public slots:
    void setProgress(int done, int total);

private:
    QProgressBar *bar = nullptr;
};

} // namespace Hatchkit
