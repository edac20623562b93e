#pragma once

/** What the user chose for one generation of presets. The values are the item
    IDs of the dialog's two preset lists. */
enum class PresetChoice
{
    leave = 1,
    remove = 2,
    copy = 3 ///< old presets only: copied to the new preset folder, the old folder stays (the list says "Move")
};

/** The choice a list's item ID stands for; any other ID leaves the presets alone. */
inline PresetChoice presetChoiceFromId (int itemId)
{
    switch (itemId)
    {
        case static_cast<int> (PresetChoice::remove):
            return PresetChoice::remove;
        case static_cast<int> (PresetChoice::copy):
            return PresetChoice::copy;
        default:
            return PresetChoice::leave;
    }
}

/** The list item ID of a choice. */
inline int itemIdOf (PresetChoice choice) { return static_cast<int> (choice); }
