/*
 * Holds the interface colours as Qt properties and fills them from themes kept as colour
 * providers. The constructor builds one theme from a fixed name-to-colour table, registers it with
 * addTheme and applies it at once. applyTheme walks the class's own meta-properties, asks the
 * chosen provider for each QColor property by its name, and writes the answer through the
 * property's setter. Each setter goes through assign, which emits that colour's change signal only
 * when the value differs. themeChanged then fires once for the whole switch, and getAssetForTheme
 * turns a theme index and an asset name into a resource path.
 */
#include "ColorsModel.h"

#include "Models/HashMapColorsProvider.h"

#include <QMetaProperty>
#include <QtDebug>

#include <unordered_map>

namespace Models {

namespace {

// Copies are made after their source has its value, so a theme states each distinct colour once.
std::unordered_map<std::string, std::string> whiteTheme()
{
    // Keys must match ColorsModel's colour property names exactly, because applyTheme asks the
    // provider for each colour by its property name. A property the provider cannot answer for
    // ends up black.
    std::unordered_map<std::string, std::string> colors {
        { "name", "white" },
        { "panelColor", "#fafafa" },
        { "panelDarkerColor", "#f5f5f5" },
        { "panelDarkColor", "#eeeeee" },
        { "whiteColor", "#ffffff" },
        { "blueColor", "#008bff" },
        { "lightBlueColor", "#a4d3fb" },
        { "redColor", "#ED4C2E" },
        { "labelActiveForeground", "#616161" },
        { "labelInactiveForeground", "#9e9e9e" },
        { "buttonHoverBackground", "#0078dc" },
        { "buttonPressedBackground", "#005fcb" },
        { "buttonDisabledBackground", "#a4d3fb" },
        { "timerLabelForeground", "#212121" },
        { "checkboxNormalBorder", "#bdbdbd" },
        { "textSelectionColor", "#69baff" },
    };
    // Takes colors by reference so each copy sees entries written by earlier copies. A target that
    // already exists is overwritten, so the last copy to a name wins.
    const auto copy = [&colors](const char *target, const char *source) {
        // at() throws on a source that is not set yet, so a misordered copy cannot go unnoticed.
        colors[target] = colors.at(source);
    };
    // Both input backgrounds, the popup background and, through the chained copy below,
    // buttonDisabledForeground all end as #fafafa, so editing panelColor in the table recolours
    // all four.
    copy("inputBackgroundColor", "panelColor");
    copy("inputInactiveBackground", "panelColor");
    copy("inputForegroundColor", "labelActiveForeground");
    copy("inputInactiveForeground", "labelInactiveForeground");
    copy("inputHintForeground", "labelInactiveForeground");
    copy("linkClickedColor", "buttonPressedBackground");
    copy("buttonDefaultBackground", "blueColor");
    copy("buttonDefaultForeground", "whiteColor");
    copy("buttonHoverForeground", "whiteColor");
    copy("buttonPressedForeground", "whiteColor");
    // Its source is itself a copy, so the inputBackgroundColor copy must stay above this one;
    // moved below it, at() throws while the theme is being built.
    copy("buttonDisabledForeground", "inputBackgroundColor");
    copy("comboboxItemForeground", "panelDarkColor");
    copy("comboboxSelectedItemForeground", "lightBlueColor");
    copy("comboboxSelectedItemBackground", "buttonHoverBackground");
    copy("tabHoverColor", "panelDarkColor");
    copy("comboboxSeparatorColor", "buttonHoverBackground");
    copy("checkboxCheckmarkColor", "whiteColor");
    copy("checkboxHoverBorder", "blueColor");
    copy("checkboxCheckedBorder", "blueColor");
    copy("checkboxHoverBackground", "blueColor");
    copy("checkboxCheckedBackground", "blueColor");
    copy("checkboxCheckedHoverBorder", "buttonPressedBackground");
    copy("checkboxCheckedHoverBackground", "buttonPressedBackground");
    copy("popupBackgroundColor", "panelColor");
    copy("popupGlowColor", "labelInactiveForeground");
    // The map holds base and copied entries alike, and nothing records which were copies, so the
    // provider sees them as independent colours.
    return colors;
}

} // namespace

// Theme 0 is always this built-in theme, and applying it here replaces the default, invalid QColor
// in every field before the constructor returns.
ColorsModel::ColorsModel()
{
    addTheme(std::make_shared<HashMapColorsProvider>(whiteTheme()));
    applyTheme(0);
}

ColorsModel::~ColorsModel() = default;

void ColorsModel::addTheme(std::shared_ptr<ColorsProvider> provider)
{
    // The name is read before the move below; swapping the two lines would call getName through an
    // emptied pointer. The two lists grow together, so one index both names and selects a theme.
    themeNames.append(provider->getName());
    providers.push_back(std::move(provider));
}

void ColorsModel::applyTheme(quint64 index)
{
    // Logs on every call, whether or not the index is in range.
    qInfo() << index << "out of" << providers.size();
    // An index at or past the end changes no colour and emits no signal.
    if (index >= providers.size()) {
        return;
    }
    // A reference to the provider object, not to the vector slot, so it stays valid even if a slot
    // reached through a change signal adds a theme.
    const ColorsProvider &provider = *providers[index];
    // Every colour property is a theme role of the same name; the setters skip unchanged ones.
    const QMetaObject &meta = staticMetaObject;
    // Starting at propertyOffset skips QObject's own properties such as objectName; t lies in
    // range but fails the QColor type check, so only colour roles are written.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.userType() == QMetaType::QColor) {
            // write calls the WRITE setter, so each colour that actually changes emits its own
            // signal.
            property.write(this, getColor(property.name(), provider));
        }
    }
    // Emitted after every in-range call, even when no colour changed, so bindings that depend on t
    // re-evaluate on each apply.
    emit themeChanged();
}

QColor ColorsModel::getColor(const std::string &name, const ColorsProvider &provider)
{
    QColor color;
    // The value tryGetColor leaves in color is used only when it reports success.
    if (provider.tryGetColor(name, color)) {
        return color;
    }
    qWarning() << "Color not found:" << name.c_str();
    return QColor(QStringLiteral("#000000"));
}

// For a theme named "Dark Blue" and asset "logo.svg" the result is qrc:/assets/darkblue/logo.svg:
// spaces go, the name is lowercased, and the asset name is used as given. The constructor's theme
// puts a name at index 0.
QString ColorsModel::getAssetForTheme(const QString &assetName, int themeIndex)
{
    // An unknown index gets the first theme's assets rather than a broken path.
    const int index = themeIndex >= 0 && themeIndex < themeNames.size() ? themeIndex : 0;
    QString themeName = themeNames.at(index);
    themeName.remove(QLatin1Char(' '));
    qDebug() << assetName << themeName;
    return QStringLiteral("qrc:/assets/%1/%2").arg(themeName.toLower(), assetName);
}

// Shared by every setter. Equal colours emit nothing, which keeps applyTheme from notifying roles
// a new theme leaves as they were. The signal arrives as a member pointer and is invoked on this
// with the new value.
template<typename Signal>
void ColorsModel::assign(QColor &field, const QColor &value, Signal changed)
{
    if (field == value) {
        return;
    }
    // The field is set before the signal, so a slot that reads the getter already sees the new
    // colour.
    field = value;
    emit(this->*changed)(value);
}

// Every setter follows this pattern with one field and its own signal; pairing a field with
// another role's signal would update one colour but notify listeners of a different one.
void ColorsModel::setRedColor(const QColor &value)
{
    assign(redColor, value, &ColorsModel::redColorChanged);
}

void ColorsModel::setBlueColor(const QColor &value)
{
    assign(blueColor, value, &ColorsModel::blueColorChanged);
}

void ColorsModel::setLightBlueColor(const QColor &value)
{
    assign(lightBlueColor, value, &ColorsModel::lightBlueColorChanged);
}

void ColorsModel::setWhiteColor(const QColor &value)
{
    assign(whiteColor, value, &ColorsModel::whiteColorChanged);
}

void ColorsModel::setPanelColor(const QColor &value)
{
    assign(panelColor, value, &ColorsModel::panelColorChanged);
}

void ColorsModel::setPanelDarkerColor(const QColor &value)
{
    assign(panelDarkerColor, value, &ColorsModel::panelDarkerColorChanged);
}

void ColorsModel::setPanelDarkColor(const QColor &value)
{
    assign(panelDarkColor, value, &ColorsModel::panelDarkColorChanged);
}

void ColorsModel::setLinkClickedColor(const QColor &value)
{
    assign(linkClickedColor, value, &ColorsModel::linkClickedColorChanged);
}

void ColorsModel::setInputBackgroundColor(const QColor &value)
{
    assign(inputBackgroundColor, value, &ColorsModel::inputBackgroundColorChanged);
}

void ColorsModel::setInputInactiveBackground(const QColor &value)
{
    assign(inputInactiveBackground, value, &ColorsModel::inputInactiveBackgroundChanged);
}

void ColorsModel::setInputForegroundColor(const QColor &value)
{
    assign(inputForegroundColor, value, &ColorsModel::inputForegroundColorChanged);
}

void ColorsModel::setInputInactiveForeground(const QColor &value)
{
    assign(inputInactiveForeground, value, &ColorsModel::inputInactiveForegroundChanged);
}

void ColorsModel::setLabelActiveForeground(const QColor &value)
{
    assign(labelActiveForeground, value, &ColorsModel::labelActiveForegroundChanged);
}

void ColorsModel::setLabelInactiveForeground(const QColor &value)
{
    assign(labelInactiveForeground, value, &ColorsModel::labelInactiveForegroundChanged);
}

void ColorsModel::setInputHintForeground(const QColor &value)
{
    assign(inputHintForeground, value, &ColorsModel::inputHintForegroundChanged);
}

void ColorsModel::setButtonHoverBackground(const QColor &value)
{
    assign(buttonHoverBackground, value, &ColorsModel::buttonHoverBackgroundChanged);
}

void ColorsModel::setButtonHoverForeground(const QColor &value)
{
    assign(buttonHoverForeground, value, &ColorsModel::buttonHoverForegroundChanged);
}

void ColorsModel::setButtonPressedBackground(const QColor &value)
{
    assign(buttonPressedBackground, value, &ColorsModel::buttonPressedBackgroundChanged);
}

void ColorsModel::setButtonPressedForeground(const QColor &value)
{
    assign(buttonPressedForeground, value, &ColorsModel::buttonPressedForegroundChanged);
}

void ColorsModel::setButtonDisabledForeground(const QColor &value)
{
    assign(buttonDisabledForeground, value, &ColorsModel::buttonDisabledForegroundChanged);
}

void ColorsModel::setButtonDisabledBackground(const QColor &value)
{
    assign(buttonDisabledBackground, value, &ColorsModel::buttonDisabledBackgroundChanged);
}

void ColorsModel::setButtonDefaultBackground(const QColor &value)
{
    assign(buttonDefaultBackground, value, &ColorsModel::buttonDefaultBackgroundChanged);
}

void ColorsModel::setButtonDefaultForeground(const QColor &value)
{
    assign(buttonDefaultForeground, value, &ColorsModel::buttonDefaultForegroundChanged);
}

void ColorsModel::setCheckboxNormalBorder(const QColor &value)
{
    assign(checkboxNormalBorder, value, &ColorsModel::checkboxNormalBorderChanged);
}

void ColorsModel::setCheckboxCheckedHoverBackground(const QColor &value)
{
    assign(
        checkboxCheckedHoverBackground, value, &ColorsModel::checkboxCheckedHoverBackgroundChanged);
}

void ColorsModel::setCheckboxCheckedHoverBorder(const QColor &value)
{
    assign(checkboxCheckedHoverBorder, value, &ColorsModel::checkboxCheckedHoverBorderChanged);
}

void ColorsModel::setCheckboxCheckedBackground(const QColor &value)
{
    assign(checkboxCheckedBackground, value, &ColorsModel::checkboxCheckedBackgroundChanged);
}

void ColorsModel::setCheckboxCheckedBorder(const QColor &value)
{
    assign(checkboxCheckedBorder, value, &ColorsModel::checkboxCheckedBorderChanged);
}

void ColorsModel::setCheckboxHoverBackground(const QColor &value)
{
    assign(checkboxHoverBackground, value, &ColorsModel::checkboxHoverBackgroundChanged);
}

void ColorsModel::setCheckboxHoverBorder(const QColor &value)
{
    assign(checkboxHoverBorder, value, &ColorsModel::checkboxHoverBorderChanged);
}

void ColorsModel::setCheckboxCheckmarkColor(const QColor &value)
{
    assign(checkboxCheckmarkColor, value, &ColorsModel::checkboxCheckmarkColorChanged);
}

void ColorsModel::setTimerLabelForeground(const QColor &value)
{
    assign(timerLabelForeground, value, &ColorsModel::timerLabelForegroundChanged);
}

void ColorsModel::setComboboxItemForeground(const QColor &value)
{
    assign(comboboxItemForeground, value, &ColorsModel::comboboxItemForegroundChanged);
}

void ColorsModel::setComboboxSelectedItemForeground(const QColor &value)
{
    assign(
        comboboxSelectedItemForeground, value, &ColorsModel::comboboxSelectedItemForegroundChanged);
}

void ColorsModel::setComboboxSelectedItemBackground(const QColor &value)
{
    assign(
        comboboxSelectedItemBackground, value, &ColorsModel::comboboxSelectedItemBackgroundChanged);
}

void ColorsModel::setTabHoverColor(const QColor &value)
{
    assign(tabHoverColor, value, &ColorsModel::tabHoverColorChanged);
}

void ColorsModel::setComboboxSeparatorColor(const QColor &value)
{
    assign(comboboxSeparatorColor, value, &ColorsModel::comboboxSeparatorColorChanged);
}

void ColorsModel::setPopupBackgroundColor(const QColor &value)
{
    assign(popupBackgroundColor, value, &ColorsModel::popupBackgroundColorChanged);
}

void ColorsModel::setPopupGlowColor(const QColor &value)
{
    assign(popupGlowColor, value, &ColorsModel::popupGlowColorChanged);
}

// A new colour role needs a field, Q_PROPERTY, getter, setter, signal and a theme entry of the
// same name, or applyTheme writes black with a warning.
void ColorsModel::setTextSelectionColor(const QColor &value)
{
    assign(textSelectionColor, value, &ColorsModel::textSelectionColorChanged);
}
} // namespace Models
