#pragma once

// Registers the resource trees compiled into tamarune_app. A static library's resources are
// only linked in when something refers to them, so the program and the tests call this first.
void initTamaruneResources();
