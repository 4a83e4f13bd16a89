// The filter bar above the result list and its drop-down widget.
export { FilterBar } from "./FilterBar";
export { FilterSelect, type FilterOption, type FilterSelectProps } from "./FilterSelect";
export { ageOptions, sizeHint, typeFilterValues, verdictOptions } from "./filterOptions";
export { UiSelect, UiSelectContent, UiSelectItem, UiSelectTrigger } from "./UiSelect";
