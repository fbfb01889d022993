/*
 * Declares the model that exposes each interface colour to QML as its own notifying property. A
 * colour has a field, a getter, a public setter slot and a change signal, tied together by a
 * Q_PROPERTY whose name is also the key looked up in a theme, so applyTheme can fill all of them
 * by walking the meta-object. Themes are ColorsProvider objects held in providers, with their
 * names kept in the parallel themeNames list; an index into both is what applyTheme and
 * getAssetForTheme take. The property t holds no value and serves only to report theme switches to
 * bindings.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace Models {

// Forward-declared because the header only holds providers through shared_ptr and passes them by
// reference.
class ColorsProvider;

// The colours of the user interface, one property per role, filled from the selected theme.
class ColorsModel : public QObject
{
    Q_OBJECT
    // Always empty: QML bindings that append it to an expression get re-evaluated whenever the
    // theme changes, e.g. to pick the theme's variant of an asset.
    Q_PROPERTY(QString t READ getT NOTIFY themeChanged)
    Q_PROPERTY(QColor redColor READ getRedColor WRITE setRedColor NOTIFY redColorChanged)
    Q_PROPERTY(QColor blueColor READ getBlueColor WRITE setBlueColor NOTIFY blueColorChanged)
    Q_PROPERTY(QColor lightBlueColor READ getLightBlueColor WRITE setLightBlueColor NOTIFY
            lightBlueColorChanged)
    Q_PROPERTY(QColor whiteColor READ getWhiteColor WRITE setWhiteColor NOTIFY whiteColorChanged)
    Q_PROPERTY(QColor panelColor READ getPanelColor WRITE setPanelColor NOTIFY panelColorChanged)
    Q_PROPERTY(QColor panelDarkerColor READ getPanelDarkerColor WRITE setPanelDarkerColor NOTIFY
            panelDarkerColorChanged)
    Q_PROPERTY(QColor panelDarkColor READ getPanelDarkColor WRITE setPanelDarkColor NOTIFY
            panelDarkColorChanged)
    Q_PROPERTY(QColor linkClickedColor READ getLinkClickedColor WRITE setLinkClickedColor NOTIFY
            linkClickedColorChanged)
    Q_PROPERTY(QColor inputBackgroundColor READ getInputBackgroundColor WRITE
            setInputBackgroundColor NOTIFY inputBackgroundColorChanged)
    Q_PROPERTY(QColor inputInactiveBackground READ getInputInactiveBackground WRITE
            setInputInactiveBackground NOTIFY inputInactiveBackgroundChanged)
    Q_PROPERTY(QColor inputForegroundColor READ getInputForegroundColor WRITE
            setInputForegroundColor NOTIFY inputForegroundColorChanged)
    Q_PROPERTY(QColor inputInactiveForeground READ getInputInactiveForeground WRITE
            setInputInactiveForeground NOTIFY inputInactiveForegroundChanged)
    Q_PROPERTY(QColor labelActiveForeground READ getLabelActiveForeground WRITE
            setLabelActiveForeground NOTIFY labelActiveForegroundChanged)
    Q_PROPERTY(QColor labelInactiveForeground READ getLabelInactiveForeground WRITE
            setLabelInactiveForeground NOTIFY labelInactiveForegroundChanged)
    Q_PROPERTY(QColor inputHintForeground READ getInputHintForeground WRITE setInputHintForeground
            NOTIFY inputHintForegroundChanged)
    Q_PROPERTY(QColor buttonHoverBackground READ getButtonHoverBackground WRITE
            setButtonHoverBackground NOTIFY buttonHoverBackgroundChanged)
    Q_PROPERTY(QColor buttonHoverForeground READ getButtonHoverForeground WRITE
            setButtonHoverForeground NOTIFY buttonHoverForegroundChanged)
    Q_PROPERTY(QColor buttonPressedBackground READ getButtonPressedBackground WRITE
            setButtonPressedBackground NOTIFY buttonPressedBackgroundChanged)
    Q_PROPERTY(QColor buttonPressedForeground READ getButtonPressedForeground WRITE
            setButtonPressedForeground NOTIFY buttonPressedForegroundChanged)
    Q_PROPERTY(QColor buttonDisabledForeground READ getButtonDisabledForeground WRITE
            setButtonDisabledForeground NOTIFY buttonDisabledForegroundChanged)
    Q_PROPERTY(QColor buttonDisabledBackground READ getButtonDisabledBackground WRITE
            setButtonDisabledBackground NOTIFY buttonDisabledBackgroundChanged)
    Q_PROPERTY(QColor buttonDefaultBackground READ getButtonDefaultBackground WRITE
            setButtonDefaultBackground NOTIFY buttonDefaultBackgroundChanged)
    Q_PROPERTY(QColor buttonDefaultForeground READ getButtonDefaultForeground WRITE
            setButtonDefaultForeground NOTIFY buttonDefaultForegroundChanged)
    Q_PROPERTY(QColor checkboxNormalBorder READ getCheckboxNormalBorder WRITE
            setCheckboxNormalBorder NOTIFY checkboxNormalBorderChanged)
    Q_PROPERTY(QColor checkboxCheckedHoverBackground READ getCheckboxCheckedHoverBackground WRITE
            setCheckboxCheckedHoverBackground NOTIFY checkboxCheckedHoverBackgroundChanged)
    Q_PROPERTY(QColor checkboxCheckedHoverBorder READ getCheckboxCheckedHoverBorder WRITE
            setCheckboxCheckedHoverBorder NOTIFY checkboxCheckedHoverBorderChanged)
    Q_PROPERTY(QColor checkboxCheckedBackground READ getCheckboxCheckedBackground WRITE
            setCheckboxCheckedBackground NOTIFY checkboxCheckedBackgroundChanged)
    Q_PROPERTY(QColor checkboxCheckedBorder READ getCheckboxCheckedBorder WRITE
            setCheckboxCheckedBorder NOTIFY checkboxCheckedBorderChanged)
    Q_PROPERTY(QColor checkboxHoverBackground READ getCheckboxHoverBackground WRITE
            setCheckboxHoverBackground NOTIFY checkboxHoverBackgroundChanged)
    Q_PROPERTY(QColor checkboxHoverBorder READ getCheckboxHoverBorder WRITE setCheckboxHoverBorder
            NOTIFY checkboxHoverBorderChanged)
    Q_PROPERTY(QColor checkboxCheckmarkColor READ getCheckboxCheckmarkColor WRITE
            setCheckboxCheckmarkColor NOTIFY checkboxCheckmarkColorChanged)
    Q_PROPERTY(QColor timerLabelForeground READ getTimerLabelForeground WRITE
            setTimerLabelForeground NOTIFY timerLabelForegroundChanged)
    Q_PROPERTY(QColor comboboxItemForeground READ getComboboxItemForeground WRITE
            setComboboxItemForeground NOTIFY comboboxItemForegroundChanged)
    Q_PROPERTY(QColor comboboxSelectedItemForeground READ getComboboxSelectedItemForeground WRITE
            setComboboxSelectedItemForeground NOTIFY comboboxSelectedItemForegroundChanged)
    Q_PROPERTY(QColor comboboxSelectedItemBackground READ getComboboxSelectedItemBackground WRITE
            setComboboxSelectedItemBackground NOTIFY comboboxSelectedItemBackgroundChanged)
    Q_PROPERTY(QColor tabHoverColor READ getTabHoverColor WRITE setTabHoverColor NOTIFY
            tabHoverColorChanged)
    Q_PROPERTY(QColor comboboxSeparatorColor READ getComboboxSeparatorColor WRITE
            setComboboxSeparatorColor NOTIFY comboboxSeparatorColorChanged)
    Q_PROPERTY(QColor popupBackgroundColor READ getPopupBackgroundColor WRITE
            setPopupBackgroundColor NOTIFY popupBackgroundColorChanged)
    Q_PROPERTY(QColor popupGlowColor READ getPopupGlowColor WRITE setPopupGlowColor NOTIFY
            popupGlowColorChanged)
    Q_PROPERTY(QColor textSelectionColor READ getTextSelectionColor WRITE setTextSelectionColor
            NOTIFY textSelectionColorChanged)

public:
    // Adds and applies the built-in theme, so a new model starts with every colour set and one
    // theme at index 0.
    ColorsModel();
    ~ColorsModel() override;

    // Builds a new empty QString on each call, so appending it inside a binding leaves the text
    // unchanged.
    QString getT() const { return QString(); }
    // Getters return copies of the fields; until the constructor's applyTheme runs, a field is a
    // default, invalid QColor.
    QColor getRedColor() const { return redColor; }
    QColor getBlueColor() const { return blueColor; }
    QColor getLightBlueColor() const { return lightBlueColor; }
    QColor getWhiteColor() const { return whiteColor; }
    QColor getPanelColor() const { return panelColor; }
    QColor getPanelDarkerColor() const { return panelDarkerColor; }
    QColor getPanelDarkColor() const { return panelDarkColor; }
    QColor getLinkClickedColor() const { return linkClickedColor; }
    QColor getInputBackgroundColor() const { return inputBackgroundColor; }
    QColor getInputInactiveBackground() const { return inputInactiveBackground; }
    QColor getInputForegroundColor() const { return inputForegroundColor; }
    QColor getInputInactiveForeground() const { return inputInactiveForeground; }
    QColor getLabelActiveForeground() const { return labelActiveForeground; }
    QColor getLabelInactiveForeground() const { return labelInactiveForeground; }
    QColor getInputHintForeground() const { return inputHintForeground; }
    QColor getButtonHoverBackground() const { return buttonHoverBackground; }
    QColor getButtonHoverForeground() const { return buttonHoverForeground; }
    QColor getButtonPressedBackground() const { return buttonPressedBackground; }
    QColor getButtonPressedForeground() const { return buttonPressedForeground; }
    // In the built-in theme the disabled-button text takes the input background colour rather than
    // a value of its own.
    QColor getButtonDisabledForeground() const { return buttonDisabledForeground; }
    QColor getButtonDisabledBackground() const { return buttonDisabledBackground; }
    QColor getButtonDefaultBackground() const { return buttonDefaultBackground; }
    QColor getButtonDefaultForeground() const { return buttonDefaultForeground; }
    QColor getCheckboxNormalBorder() const { return checkboxNormalBorder; }
    QColor getCheckboxCheckedHoverBackground() const { return checkboxCheckedHoverBackground; }
    QColor getCheckboxCheckedHoverBorder() const { return checkboxCheckedHoverBorder; }
    QColor getCheckboxCheckedBackground() const { return checkboxCheckedBackground; }
    QColor getCheckboxCheckedBorder() const { return checkboxCheckedBorder; }
    QColor getCheckboxHoverBackground() const { return checkboxHoverBackground; }
    QColor getCheckboxHoverBorder() const { return checkboxHoverBorder; }
    QColor getCheckboxCheckmarkColor() const { return checkboxCheckmarkColor; }
    QColor getTimerLabelForeground() const { return timerLabelForeground; }
    QColor getComboboxItemForeground() const { return comboboxItemForeground; }
    QColor getComboboxSelectedItemForeground() const { return comboboxSelectedItemForeground; }
    QColor getComboboxSelectedItemBackground() const { return comboboxSelectedItemBackground; }
    QColor getTabHoverColor() const { return tabHoverColor; }
    QColor getComboboxSeparatorColor() const { return comboboxSeparatorColor; }
    QColor getPopupBackgroundColor() const { return popupBackgroundColor; }
    QColor getPopupGlowColor() const { return popupGlowColor; }
    QColor getTextSelectionColor() const { return textSelectionColor; }

    // Makes the theme selectable under the next index; themes need not define every colour.
    void addTheme(std::shared_ptr<ColorsProvider> provider);
    // Writes every QColor property from the theme at index, black where the theme lacks a colour,
    // then emits themeChanged. Colours set earlier through the setters are overwritten. An index
    // at or past the theme count only logs.
    void applyTheme(quint64 index);

    // Black, with a warning, when the theme lacks the colour, so a gap in a theme shows.
    static QColor getColor(const std::string &name, const ColorsProvider &provider);

    // Callable from QML. Builds a qrc path from the theme's name, with spaces removed and
    // lowercased, and the asset name; it does not check that the asset exists. themeIndex is a
    // signed int here while applyTheme takes an unsigned index, and a negative or too large value
    // falls back to theme 0.
    Q_INVOKABLE QString getAssetForTheme(const QString &assetName, int themeIndex);

public slots:
    // Public slots, so QML or a connection can override a single role. Each emits its change
    // signal only when the colour differs, and the next applyTheme replaces the override with the
    // theme's value.
    void setRedColor(const QColor &value);
    void setBlueColor(const QColor &value);
    void setLightBlueColor(const QColor &value);
    void setWhiteColor(const QColor &value);
    void setPanelColor(const QColor &value);
    void setPanelDarkerColor(const QColor &value);
    void setPanelDarkColor(const QColor &value);
    void setLinkClickedColor(const QColor &value);
    void setInputBackgroundColor(const QColor &value);
    void setInputInactiveBackground(const QColor &value);
    void setInputForegroundColor(const QColor &value);
    void setInputInactiveForeground(const QColor &value);
    void setLabelActiveForeground(const QColor &value);
    void setLabelInactiveForeground(const QColor &value);
    void setInputHintForeground(const QColor &value);
    void setButtonHoverBackground(const QColor &value);
    void setButtonHoverForeground(const QColor &value);
    void setButtonPressedBackground(const QColor &value);
    void setButtonPressedForeground(const QColor &value);
    void setButtonDisabledForeground(const QColor &value);
    void setButtonDisabledBackground(const QColor &value);
    void setButtonDefaultBackground(const QColor &value);
    void setButtonDefaultForeground(const QColor &value);
    // Checkbox roles split border and background by state: normal, hover, checked, and checked
    // while hovered. The built-in theme derives all but the normal border from the blue and
    // pressed-button colours, and the checkmark from white.
    void setCheckboxNormalBorder(const QColor &value);
    void setCheckboxCheckedHoverBackground(const QColor &value);
    void setCheckboxCheckedHoverBorder(const QColor &value);
    void setCheckboxCheckedBackground(const QColor &value);
    void setCheckboxCheckedBorder(const QColor &value);
    void setCheckboxHoverBackground(const QColor &value);
    void setCheckboxHoverBorder(const QColor &value);
    void setCheckboxCheckmarkColor(const QColor &value);
    void setTimerLabelForeground(const QColor &value);
    // In the built-in theme ordinary items use the dark panel colour as text, while the selected
    // item shows light blue text on the button hover colour.
    void setComboboxItemForeground(const QColor &value);
    void setComboboxSelectedItemForeground(const QColor &value);
    void setComboboxSelectedItemBackground(const QColor &value);
    void setTabHoverColor(const QColor &value);
    void setComboboxSeparatorColor(const QColor &value);
    void setPopupBackgroundColor(const QColor &value);
    void setPopupGlowColor(const QColor &value);
    void setTextSelectionColor(const QColor &value);

signals:
    // Carries no value. Emitted after applyTheme has written every colour, so a handler sees the
    // new theme complete. It is also the NOTIFY signal of t.
    void themeChanged();
    // Each colour signal is emitted by assign with the new value, only when the field changed.
    // When applyTheme causes it, it comes before themeChanged.
    void redColorChanged(QColor redColor);
    void blueColorChanged(QColor blueColor);
    void lightBlueColorChanged(QColor lightBlueColor);
    void whiteColorChanged(QColor whiteColor);
    void panelColorChanged(QColor panelColor);
    void panelDarkerColorChanged(QColor panelDarkerColor);
    void panelDarkColorChanged(QColor panelDarkColor);
    void linkClickedColorChanged(QColor linkClickedColor);
    void inputBackgroundColorChanged(QColor inputBackgroundColor);
    void inputInactiveBackgroundChanged(QColor inputInactiveBackground);
    void inputForegroundColorChanged(QColor inputForegroundColor);
    void inputInactiveForegroundChanged(QColor inputInactiveForeground);
    void labelActiveForegroundChanged(QColor labelActiveForeground);
    void labelInactiveForegroundChanged(QColor labelInactiveForeground);
    void inputHintForegroundChanged(QColor inputHintForeground);
    void buttonHoverBackgroundChanged(QColor buttonHoverBackground);
    void buttonHoverForegroundChanged(QColor buttonHoverForeground);
    void buttonPressedBackgroundChanged(QColor buttonPressedBackground);
    void buttonPressedForegroundChanged(QColor buttonPressedForeground);
    void buttonDisabledForegroundChanged(QColor buttonDisabledForeground);
    void buttonDisabledBackgroundChanged(QColor buttonDisabledBackground);
    void buttonDefaultBackgroundChanged(QColor buttonDefaultBackground);
    void buttonDefaultForegroundChanged(QColor buttonDefaultForeground);
    void checkboxNormalBorderChanged(QColor checkboxNormalBorder);
    void checkboxCheckedHoverBackgroundChanged(QColor checkboxCheckedHoverBackground);
    void checkboxCheckedHoverBorderChanged(QColor checkboxCheckedHoverBorder);
    void checkboxCheckedBackgroundChanged(QColor checkboxCheckedBackground);
    void checkboxCheckedBorderChanged(QColor checkboxCheckedBorder);
    void checkboxHoverBackgroundChanged(QColor checkboxHoverBackground);
    void checkboxHoverBorderChanged(QColor checkboxHoverBorder);
    void checkboxCheckmarkColorChanged(QColor checkboxCheckmarkColor);
    void timerLabelForegroundChanged(QColor timerLabelForeground);
    void comboboxItemForegroundChanged(QColor comboboxItemForeground);
    void comboboxSelectedItemForegroundChanged(QColor comboboxSelectedItemForeground);
    void comboboxSelectedItemBackgroundChanged(QColor comboboxSelectedItemBackground);
    void tabHoverColorChanged(QColor tabHoverColor);
    void comboboxSeparatorColorChanged(QColor comboboxSeparatorColor);
    void popupBackgroundColorChanged(QColor popupBackgroundColor);
    void popupGlowColorChanged(QColor popupGlowColor);
    void textSelectionColorChanged(QColor textSelectionColor);

private:
    // Templated on the signal's member-pointer type, so one body serves every setter. Its
    // definition sits in the source file next to the setters that call it.
    template<typename Signal>
    void assign(QColor &field, const QColor &value, Signal changed);

    // Owns the themes in the order added; index i here and in themeNames is theme i. Shared
    // ownership lets a caller keep its own handle to a provider it adds.
    std::vector<std::shared_ptr<ColorsProvider>> providers;
    // Copied from each provider as it is added, so getAssetForTheme reads names without touching
    // the providers.
    QStringList themeNames;

    // Changed only through the setters after construction, including by applyTheme, so each field
    // and its signal stay in step.
    QColor redColor;
    QColor blueColor;
    QColor lightBlueColor;
    QColor whiteColor;
    QColor panelColor;
    QColor panelDarkerColor;
    QColor panelDarkColor;
    QColor linkClickedColor;
    QColor inputBackgroundColor;
    QColor inputInactiveBackground;
    QColor inputForegroundColor;
    QColor inputInactiveForeground;
    QColor labelActiveForeground;
    QColor labelInactiveForeground;
    QColor inputHintForeground;
    QColor buttonHoverBackground;
    QColor buttonHoverForeground;
    QColor buttonPressedBackground;
    QColor buttonPressedForeground;
    QColor buttonDisabledForeground;
    QColor buttonDisabledBackground;
    QColor buttonDefaultBackground;
    QColor buttonDefaultForeground;
    QColor checkboxNormalBorder;
    QColor checkboxCheckedHoverBackground;
    QColor checkboxCheckedHoverBorder;
    QColor checkboxCheckedBackground;
    QColor checkboxCheckedBorder;
    QColor checkboxHoverBackground;
    QColor checkboxHoverBorder;
    QColor checkboxCheckmarkColor;
    QColor timerLabelForeground;
    QColor comboboxItemForeground;
    QColor comboboxSelectedItemForeground;
    QColor comboboxSelectedItemBackground;
    QColor tabHoverColor;
    QColor comboboxSeparatorColor;
    QColor popupBackgroundColor;
    QColor popupGlowColor;
    // applyTheme matches the Q_PROPERTY name, not the field name, so renaming a property without
    // renaming its theme key turns that colour black.
    QColor textSelectionColor;
};

} // namespace Models
