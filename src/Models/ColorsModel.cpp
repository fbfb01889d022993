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
    const auto copy = [&colors](const char *target, const char *source) {
        // at() throws on a source that is not set yet, so a misordered copy cannot go unnoticed.
        colors[target] = colors.at(source);
    };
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
    return colors;
}

} // namespace

ColorsModel::ColorsModel()
{
    addTheme(std::make_shared<HashMapColorsProvider>(whiteTheme()));
    applyTheme(0);
}

ColorsModel::~ColorsModel() = default;

void ColorsModel::addTheme(std::shared_ptr<ColorsProvider> provider)
{
    themeNames.append(provider->getName());
    providers.push_back(std::move(provider));
}

void ColorsModel::applyTheme(quint64 index)
{
    qInfo() << index << "out of" << providers.size();
    if (index >= providers.size()) {
        return;
    }
    const ColorsProvider &provider = *providers[index];
    // Every colour property is a theme role of the same name; the setters skip unchanged ones.
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.userType() == QMetaType::QColor) {
            property.write(this, getColor(property.name(), provider));
        }
    }
    emit themeChanged();
}

QColor ColorsModel::getColor(const std::string &name, const ColorsProvider &provider)
{
    QColor color;
    if (provider.tryGetColor(name, color)) {
        return color;
    }
    qWarning() << "Color not found:" << name.c_str();
    return QColor(QStringLiteral("#000000"));
}

QString ColorsModel::getAssetForTheme(const QString &assetName, int themeIndex)
{
    // An unknown index gets the first theme's assets rather than a broken path.
    const int index = themeIndex >= 0 && themeIndex < themeNames.size() ? themeIndex : 0;
    QString themeName = themeNames.at(index);
    themeName.remove(QLatin1Char(' '));
    qDebug() << assetName << themeName;
    return QStringLiteral("qrc:/assets/%1/%2").arg(themeName.toLower(), assetName);
}

template<typename Signal>
void ColorsModel::assign(QColor &field, const QColor &value, Signal changed)
{
    if (field == value) {
        return;
    }
    field = value;
    emit(this->*changed)(value);
}

void ColorsModel::setRedColor(QColor value)
{
    assign(redColor, value, &ColorsModel::redColorChanged);
}

void ColorsModel::setBlueColor(QColor value)
{
    assign(blueColor, value, &ColorsModel::blueColorChanged);
}

void ColorsModel::setLightBlueColor(QColor value)
{
    assign(lightBlueColor, value, &ColorsModel::lightBlueColorChanged);
}

void ColorsModel::setWhiteColor(QColor value)
{
    assign(whiteColor, value, &ColorsModel::whiteColorChanged);
}

void ColorsModel::setPanelColor(QColor value)
{
    assign(panelColor, value, &ColorsModel::panelColorChanged);
}

void ColorsModel::setPanelDarkerColor(QColor value)
{
    assign(panelDarkerColor, value, &ColorsModel::panelDarkerColorChanged);
}

void ColorsModel::setPanelDarkColor(QColor value)
{
    assign(panelDarkColor, value, &ColorsModel::panelDarkColorChanged);
}

void ColorsModel::setLinkClickedColor(QColor value)
{
    assign(linkClickedColor, value, &ColorsModel::linkClickedColorChanged);
}

void ColorsModel::setInputBackgroundColor(QColor value)
{
    assign(inputBackgroundColor, value, &ColorsModel::inputBackgroundColorChanged);
}

void ColorsModel::setInputInactiveBackground(QColor value)
{
    assign(inputInactiveBackground, value, &ColorsModel::inputInactiveBackgroundChanged);
}

void ColorsModel::setInputForegroundColor(QColor value)
{
    assign(inputForegroundColor, value, &ColorsModel::inputForegroundColorChanged);
}

void ColorsModel::setInputInactiveForeground(QColor value)
{
    assign(inputInactiveForeground, value, &ColorsModel::inputInactiveForegroundChanged);
}

void ColorsModel::setLabelActiveForeground(QColor value)
{
    assign(labelActiveForeground, value, &ColorsModel::labelActiveForegroundChanged);
}

void ColorsModel::setLabelInactiveForeground(QColor value)
{
    assign(labelInactiveForeground, value, &ColorsModel::labelInactiveForegroundChanged);
}

void ColorsModel::setInputHintForeground(QColor value)
{
    assign(inputHintForeground, value, &ColorsModel::inputHintForegroundChanged);
}

void ColorsModel::setButtonHoverBackground(QColor value)
{
    assign(buttonHoverBackground, value, &ColorsModel::buttonHoverBackgroundChanged);
}

void ColorsModel::setButtonHoverForeground(QColor value)
{
    assign(buttonHoverForeground, value, &ColorsModel::buttonHoverForegroundChanged);
}

void ColorsModel::setButtonPressedBackground(QColor value)
{
    assign(buttonPressedBackground, value, &ColorsModel::buttonPressedBackgroundChanged);
}

void ColorsModel::setButtonPressedForeground(QColor value)
{
    assign(buttonPressedForeground, value, &ColorsModel::buttonPressedForegroundChanged);
}

void ColorsModel::setButtonDisabledForeground(QColor value)
{
    assign(buttonDisabledForeground, value, &ColorsModel::buttonDisabledForegroundChanged);
}

void ColorsModel::setButtonDisabledBackground(QColor value)
{
    assign(buttonDisabledBackground, value, &ColorsModel::buttonDisabledBackgroundChanged);
}

void ColorsModel::setButtonDefaultBackground(QColor value)
{
    assign(buttonDefaultBackground, value, &ColorsModel::buttonDefaultBackgroundChanged);
}

void ColorsModel::setButtonDefaultForeground(QColor value)
{
    assign(buttonDefaultForeground, value, &ColorsModel::buttonDefaultForegroundChanged);
}

void ColorsModel::setCheckboxNormalBorder(QColor value)
{
    assign(checkboxNormalBorder, value, &ColorsModel::checkboxNormalBorderChanged);
}

void ColorsModel::setCheckboxCheckedHoverBackground(QColor value)
{
    assign(
        checkboxCheckedHoverBackground, value, &ColorsModel::checkboxCheckedHoverBackgroundChanged);
}

void ColorsModel::setCheckboxCheckedHoverBorder(QColor value)
{
    assign(checkboxCheckedHoverBorder, value, &ColorsModel::checkboxCheckedHoverBorderChanged);
}

void ColorsModel::setCheckboxCheckedBackground(QColor value)
{
    assign(checkboxCheckedBackground, value, &ColorsModel::checkboxCheckedBackgroundChanged);
}

void ColorsModel::setCheckboxCheckedBorder(QColor value)
{
    assign(checkboxCheckedBorder, value, &ColorsModel::checkboxCheckedBorderChanged);
}

void ColorsModel::setCheckboxHoverBackground(QColor value)
{
    assign(checkboxHoverBackground, value, &ColorsModel::checkboxHoverBackgroundChanged);
}

void ColorsModel::setCheckboxHoverBorder(QColor value)
{
    assign(checkboxHoverBorder, value, &ColorsModel::checkboxHoverBorderChanged);
}

void ColorsModel::setCheckboxCheckmarkColor(QColor value)
{
    assign(checkboxCheckmarkColor, value, &ColorsModel::checkboxCheckmarkColorChanged);
}

void ColorsModel::setTimerLabelForeground(QColor value)
{
    assign(timerLabelForeground, value, &ColorsModel::timerLabelForegroundChanged);
}

void ColorsModel::setComboboxItemForeground(QColor value)
{
    assign(comboboxItemForeground, value, &ColorsModel::comboboxItemForegroundChanged);
}

void ColorsModel::setComboboxSelectedItemForeground(QColor value)
{
    assign(
        comboboxSelectedItemForeground, value, &ColorsModel::comboboxSelectedItemForegroundChanged);
}

void ColorsModel::setComboboxSelectedItemBackground(QColor value)
{
    assign(
        comboboxSelectedItemBackground, value, &ColorsModel::comboboxSelectedItemBackgroundChanged);
}

void ColorsModel::setTabHoverColor(QColor value)
{
    assign(tabHoverColor, value, &ColorsModel::tabHoverColorChanged);
}

void ColorsModel::setComboboxSeparatorColor(QColor value)
{
    assign(comboboxSeparatorColor, value, &ColorsModel::comboboxSeparatorColorChanged);
}

void ColorsModel::setPopupBackgroundColor(QColor value)
{
    assign(popupBackgroundColor, value, &ColorsModel::popupBackgroundColorChanged);
}

void ColorsModel::setPopupGlowColor(QColor value)
{
    assign(popupGlowColor, value, &ColorsModel::popupGlowColorChanged);
}

void ColorsModel::setTextSelectionColor(QColor value)
{
    assign(textSelectionColor, value, &ColorsModel::textSelectionColorChanged);
}
} // namespace Models
