#pragma once

class QProcess;

// Asks a process the test started to end, so that it can let go of what it holds, and kills it
// if it does not.
void stopProcess(QProcess &process);
