#pragma once

#include <QString>

namespace Common {

// A program version, major.minor.fix.hotfix. current() is the running program's, the one
// project(VERSION) in the top CMakeLists.txt gives every build; it lives in a single object so
// that changing it rebuilds one file.
struct Version
{
    // Beyond any real version; keeps the encoded numbers far from overflowing.
    static constexpr int maximumPart = 9999;

    static Version current();

    // Only the plain form: three or four parts of decimal digits without sign, space or leading
    // zero, each at most maximumPart. A missing hotfix reads as 0.
    static bool parse(const QString &text, Version &version);

    // "1.0.2.0".
    QString toString() const;
    // Later in major.minor.fix: a hotfix alone does not make a version newer.
    bool isNewerThan(const Version &other) const;
    bool operator==(const Version &other) const;
    bool operator!=(const Version &other) const { return !(*this == other); }

    // major * 100 + minor * 10 + fix, and that * 10 + hotfix: the form the update state stores.
    // They do not order versions (0.10.2 encodes like 1.0.2); isNewerThan does.
    int encoded() const { return major * 100 + minor * 10 + fix; }
    int encodedFull() const { return encoded() * 10 + hotfix; }

    int major = 0;
    int minor = 0;
    int fix = 0;
    int hotfix = 0;
};

} // namespace Common
