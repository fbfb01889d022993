/*
 * Checks ColorsModel, which exposes a read-only theme name `t` and a writable QColor property with
 * a change signal for each name in colorNames. It also checks HashMapColorsProvider, which answers
 * colour lookups from a string map. Tests read and write colours by name through Qt's property
 * system, as QML does, so colorNames must match the declared property order exactly. Theme index 0
 * is the theme a new model starts with, addTheme appends providers after it, and applyTheme copies
 * a theme's colours in. MessageRecorder captures logged messages so that warnings and info lines
 * can be asserted on.
 */
#include "MessageRecorder.h"
#include "Models/ColorsModel.h"
#include "Models/HashMapColorsProvider.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Models::ColorsModel;
using Models::HashMapColorsProvider;

namespace {
// QML bindings and the theme tables refer to these names, in this order.
const QStringList colorNames = {
    "redColor",
    "blueColor",
    "lightBlueColor",
    "whiteColor",
    "panelColor",
    "panelDarkerColor",
    "panelDarkColor",
    "linkClickedColor",
    "inputBackgroundColor",
    "inputInactiveBackground",
    "inputForegroundColor",
    "inputInactiveForeground",
    "labelActiveForeground",
    "labelInactiveForeground",
    "inputHintForeground",
    "buttonHoverBackground",
    "buttonHoverForeground",
    "buttonPressedBackground",
    "buttonPressedForeground",
    "buttonDisabledForeground",
    "buttonDisabledBackground",
    "buttonDefaultBackground",
    "buttonDefaultForeground",
    "checkboxNormalBorder",
    "checkboxCheckedHoverBackground",
    "checkboxCheckedHoverBorder",
    "checkboxCheckedBackground",
    "checkboxCheckedBorder",
    "checkboxHoverBackground",
    "checkboxHoverBorder",
    "checkboxCheckmarkColor",
    "timerLabelForeground",
    "comboboxItemForeground",
    "comboboxSelectedItemForeground",
    "comboboxSelectedItemBackground",
    "tabHoverColor",
    "comboboxSeparatorColor",
    "popupBackgroundColor",
    "popupGlowColor",
    "textSelectionColor",
};

// The white theme with every colour but the named one.
std::unordered_map<std::string, std::string> themeWithout(const std::string &missing)
{
    // A fresh model already holds the white theme, so reading each property back gives the white
    // value; name() writes it as #rrggbb text that the provider can parse again.
    ColorsModel model;
    // The name entry is what getName reports; a map without it is reported as unknown, as
    // providerReportsOnlyWhatItHas shows.
    std::unordered_map<std::string, std::string> colors { { "name", "partial" } };
    for (const QString &name : colorNames) {
        // Leaving the one name out is what drives applyTheme into its not-found path for that
        // colour.
        if (name.toStdString() != missing) {
            colors[name.toStdString()]
                = model.property(name.toLatin1()).value<QColor>().name().toStdString();
        }
    }
    return colors;
}

// One spy per colour property, reached through the property's notify signal by name. Spies are
// held through shared_ptr because QSignalSpy, being a QObject, cannot be copied into a QList.
QList<std::shared_ptr<QSignalSpy>> spyOnEveryColor(ColorsModel &model)
{
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (const QString &name : colorNames) {
        const QMetaProperty property
            = model.metaObject()->property(model.metaObject()->indexOfProperty(name.toLatin1()));
        spies.append(std::make_shared<QSignalSpy>(&model, property.notifySignal()));
    }
    return spies;
}

// Sums emissions over every colour spy, so zero means no colour signal fired at all.
int totalCount(const QList<std::shared_ptr<QSignalSpy>> &spies)
{
    int total = 0;
    for (const auto &spy : spies) {
        total += spy->count();
    }
    return total;
}
} // namespace

class TestColorsModel : public QObject
{
    Q_OBJECT

private slots:
    // Counting from propertyOffset leaves out the properties ColorsModel inherits from QObject, so
    // only its own are checked: t first, then each colour in the order of colorNames.
    void propertiesKeepTheirNamesAndOrder()
    {
        const QMetaObject &meta = ColorsModel::staticMetaObject;
        // One extra slot for t: the 40 colour names give 41 properties.
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 1 + colorNames.size());

        const QMetaProperty t = meta.property(meta.propertyOffset());
        QCOMPARE(t.name(), "t");
        QCOMPARE(t.userType(), int(QMetaType::QString));
        // t has no write path through the property system; a change to it is announced by
        // themeChanged.
        QVERIFY(!t.isWritable());
        QCOMPARE(t.notifySignal().name(), QByteArray("themeChanged"));

        for (int i = 0; i < colorNames.size(); ++i) {
            const QMetaProperty property = meta.property(meta.propertyOffset() + 1 + i);
            const QString name = colorNames.at(i);
            QCOMPARE(QString::fromLatin1(property.name()), name);
            QCOMPARE(property.userType(), int(QMetaType::QColor));
            QVERIFY(property.isWritable());
            // methodSignature includes the parameter list, so a signal declared without its QColor
            // argument fails here even if its name is right.
            QCOMPARE(property.notifySignal().methodSignature(),
                QByteArray(name.toLatin1() + "Changed(QColor)"));
        }
    }

    // The first rows are literal values of the white theme; the later rows are colours whose
    // expected value equals another colour's, and each row's name says which one.
    void whiteThemeGivesItsColors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // Literal values.
        QTest::newRow("panel") << "panelColor"
                               << "#fafafa";
        // Expected text is lower case because QColor::name() writes hex digits in lower case,
        // whatever case the theme table used.
        QTest::newRow("red, written in upper case") << "redColor"
                                                    << "#ed4c2e";
        QTest::newRow("timer label") << "timerLabelForeground"
                                     << "#212121";
        QTest::newRow("text selection, the last one") << "textSelectionColor"
                                                      << "#69baff";
        QTest::newRow("disabled button background") << "buttonDisabledBackground"
                                                    << "#a4d3fb";
        // Copies, one row per source they are taken from.
        QTest::newRow("link clicked = pressed") << "linkClickedColor"
                                                << "#005fcb";
        QTest::newRow("checked hover border = pressed") << "checkboxCheckedHoverBorder"
                                                        << "#005fcb";
        QTest::newRow("input background = panel") << "inputBackgroundColor"
                                                  << "#fafafa";
        QTest::newRow("popup background = panel") << "popupBackgroundColor"
                                                  << "#fafafa";
        QTest::newRow("input foreground = active label") << "inputForegroundColor"
                                                         << "#616161";
        QTest::newRow("hint = inactive label") << "inputHintForeground"
                                               << "#9e9e9e";
        QTest::newRow("popup glow = inactive label") << "popupGlowColor"
                                                     << "#9e9e9e";
        QTest::newRow("disabled button foreground = copy of a copy") << "buttonDisabledForeground"
                                                                     << "#fafafa";
        QTest::newRow("default button = blue") << "buttonDefaultBackground"
                                               << "#008bff";
        QTest::newRow("checked checkbox = blue") << "checkboxCheckedBackground"
                                                 << "#008bff";
        QTest::newRow("pressed button foreground = white") << "buttonPressedForeground"
                                                           << "#ffffff";
        QTest::newRow("checkmark = white") << "checkboxCheckmarkColor"
                                           << "#ffffff";
        QTest::newRow("combobox item = dark panel") << "comboboxItemForeground"
                                                    << "#eeeeee";
        QTest::newRow("tab hover = dark panel") << "tabHoverColor"
                                                << "#eeeeee";
        QTest::newRow("selected item = light blue") << "comboboxSelectedItemForeground"
                                                    << "#a4d3fb";
        QTest::newRow("separator = hover") << "comboboxSeparatorColor"
                                           << "#0078dc";
        QTest::newRow("selected item background = hover") << "comboboxSelectedItemBackground"
                                                          << "#0078dc";
    }

    void whiteThemeGivesItsColors()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);

        // A newly constructed model has its colours set without any applyTheme call.
        const ColorsModel model;
        const QColor color = model.property(name.toLatin1()).value<QColor>();
        // A property name the model lacks gives an invalid QVariant and so an invalid QColor,
        // which fails here rather than as a confusing name mismatch.
        QVERIFY(color.isValid());
        QCOMPARE(color.name(), expected);
    }

    void whiteThemeDefinesEveryColor()
    {
        // The recorder is created before the model so that warnings raised while the model is
        // built are captured.
        MessageRecorder recorder;
        const ColorsModel model;
        // A colour missing from the table would come out black, with a warning.
        QCOMPARE(recorder.messages(QtWarningMsg), QStringList());
        // A missing entry turns into black, so any black colour means the white table lacks it;
        // QVERIFY2 names the colour that failed.
        for (const QString &name : colorNames) {
            QVERIFY2(model.property(name.toLatin1()).value<QColor>() != QColor(Qt::black),
                qPrintable(name));
        }
        // Before any theme is applied by index, t reads as an empty string.
        QCOMPARE(model.property("t").toString(), QString());
    }

    // With only the white theme present, index 1 is out of range: an info line naming 1 out of 1
    // is logged, and neither the theme nor any colour changes.
    void applyingAnUnknownIndexChangesNothing()
    {
        ColorsModel model;
        // Panel is changed first so that a theme applied by mistake would show up as the panel
        // being reset.
        model.setPanelColor(Qt::green);
        QSignalSpy themeSpy(&model, &ColorsModel::themeChanged);
        const auto colorSpies = spyOnEveryColor(model);
        // Created after the setup, so only the messages of applyTheme are counted.
        MessageRecorder recorder;

        model.applyTheme(1);

        QCOMPARE(recorder.count(QtInfoMsg, "1 out of 1"), 1);
        QCOMPARE(themeSpy.count(), 0);
        QCOMPARE(totalCount(colorSpies), 0);
        QCOMPARE(model.getPanelColor(), QColor(Qt::green));
    }

    // Every colour already equals the white theme's, so only themeChanged fires and no colour
    // signal does.
    void reapplyingTheSameThemeAnnouncesOnlyTheTheme()
    {
        ColorsModel model;
        QSignalSpy themeSpy(&model, &ColorsModel::themeChanged);
        const auto colorSpies = spyOnEveryColor(model);

        model.applyTheme(0);

        QCOMPARE(themeSpy.count(), 1);
        QCOMPARE(totalCount(colorSpies), 0);
    }

    // Only linkClickedColor differs from the theme, so applying it emits exactly one colour
    // signal, carrying the theme's value.
    void applyingAThemeRestoresChangedColors()
    {
        ColorsModel model;
        model.setLinkClickedColor(Qt::green);
        QSignalSpy linkSpy(&model, &ColorsModel::linkClickedColorChanged);
        QSignalSpy themeSpy(&model, &ColorsModel::themeChanged);
        const auto colorSpies = spyOnEveryColor(model);

        model.applyTheme(0);

        QCOMPARE(linkSpy.count(), 1);
        QCOMPARE(linkSpy.at(0).at(0).value<QColor>(), QColor("#005fcb"));
        // The single emission across all colour spies is the link colour's own, so no unchanged
        // colour was announced again.
        QCOMPARE(totalCount(colorSpies), 1);
        QCOMPARE(themeSpy.count(), 1);
    }

    // The partial theme becomes index 1; applying it sets every colour but textSelectionColor,
    // which becomes black and is reported in a single warning.
    void missingColorBecomesBlackWithAWarning()
    {
        ColorsModel model;
        model.addTheme(std::make_shared<HashMapColorsProvider>(themeWithout("textSelectionColor")));
        MessageRecorder recorder;

        model.applyTheme(1);

        QCOMPARE(model.getTextSelectionColor(), QColor("#000000"));
        QCOMPARE(recorder.messages(QtWarningMsg),
            QStringList { QStringLiteral("Color not found: textSelectionColor") });
        // With two themes present, the info line for index 1 reads 1 out of 2.
        QCOMPARE(recorder.count(QtInfoMsg, "1 out of 2"), 1);
        // Colours the partial theme does hold are still applied; it copied the white panel value.
        QCOMPARE(model.getPanelColor(), QColor("#fafafa"));
    }

    // tryGetColor returns false and leaves its output untouched when the key is absent; getName
    // falls back to unknown when the map has no name key.
    void providerReportsOnlyWhatItHas()
    {
        HashMapColorsProvider named({ { "name", "Dark Blue" }, { "panelColor", "#123456" } });
        HashMapColorsProvider unnamed({});
        // Preset to green so that a failed lookup can be seen not to overwrite it.
        QColor color(Qt::green);

        QVERIFY(!named.tryGetColor("redColor", color));
        QCOMPARE(color, QColor(Qt::green));
        QVERIFY(named.tryGetColor("panelColor", color));
        QCOMPARE(color, QColor("#123456"));
        QCOMPARE(named.getName(), QStringLiteral("Dark Blue"));
        QCOMPARE(unnamed.getName(), QStringLiteral("unknown"));
    }

    // Index 1 is a theme named " Dark  Blue ", so its folder name is the theme name with every
    // space removed and in lower case. Indices outside the list fall back to the first theme's
    // folder.
    void assetPathFollowsTheThemeName_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");

        QTest::newRow("white") << 0 << "qrc:/assets/white/Gear_Gray.svg";
        // " Dark  Blue " loses its leading, doubled and trailing spaces and becomes darkblue,
        // giving qrc:/assets/darkblue/Gear_Gray.svg.
        QTest::newRow("spaces dropped, lower case") << 1 << "qrc:/assets/darkblue/Gear_Gray.svg";
        QTest::newRow("past the end falls back to the first")
            << 2 << "qrc:/assets/white/Gear_Gray.svg";
        QTest::newRow("negative falls back to the first")
            << -1 << "qrc:/assets/white/Gear_Gray.svg";
    }

    void assetPathFollowsTheThemeName()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);

        ColorsModel model;
        model.addTheme(std::make_shared<HashMapColorsProvider>(
            std::unordered_map<std::string, std::string> { { "name", " Dark  Blue " } }));
        // The theme at index 1 is added for every row, so index 2 is one past the end.
        QCOMPARE(model.getAssetForTheme(QStringLiteral("Gear_Gray.svg"), index), expected);
    }

    // Setters compare against the current colour and emit only on a real change; none of them
    // emits themeChanged.
    void settersEmitOnlyOnChange()
    {
        ColorsModel model;
        QSignalSpy redSpy(&model, &ColorsModel::redColorChanged);
        QSignalSpy selectionSpy(&model, &ColorsModel::textSelectionColorChanged);
        QSignalSpy themeSpy(&model, &ColorsModel::themeChanged);

        // Same colour as the white theme's red, only written in upper case, so it compares equal
        // and emits nothing.
        model.setRedColor(QColor("#ED4C2E"));
        QCOMPARE(redSpy.count(), 0);

        model.setRedColor(Qt::blue);
        // The repeat carries an equal value, so the count stays at one.
        model.setRedColor(Qt::blue);
        QCOMPARE(redSpy.count(), 1);
        QCOMPARE(redSpy.at(0).at(0).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(model.getRedColor(), QColor(Qt::blue));

        // Writes from QML go through the property system.
        QVERIFY(model.setProperty("textSelectionColor", QColor(Qt::yellow)));
        // setProperty still returns true for an unchanged value, but no second signal is emitted.
        QVERIFY(model.setProperty("textSelectionColor", QColor(Qt::yellow)));
        QCOMPARE(selectionSpy.count(), 1);
        QCOMPARE(model.getTextSelectionColor(), QColor(Qt::yellow));
        QCOMPARE(themeSpy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestColorsModel)
#include "tst_ColorsModel.moc"
