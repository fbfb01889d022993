#include "ProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Hatchkit {

ProgressWindow::ProgressWindow()
    : bar(new QProgressBar(this))
{
    setWindowTitle(tr("Tamarune update"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Installing the Tamarune update…"), this));
    // Busy until the package has been checked and the number of files is known.
    bar->setRange(0, 0);
    layout->addWidget(bar);
    setMinimumWidth(360);
}

void ProgressWindow::setProgress(int done, int total)
{
    bar->setRange(0, total);
    bar->setValue(done);
}

} // namespace Hatchkit
