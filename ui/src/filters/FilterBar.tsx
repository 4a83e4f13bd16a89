import { useMemo } from "react";
import { CategoryIcon } from "../list/CategoryIcon";
import { categoryLabels } from "../list/categoryLabels";
import { useScanStore, useUiStore, type TypeFilter } from "../stores";
import { cx } from "../widgets/classes";
import { onTabListKeyDown } from "../widgets/tabKeys";
import { FilterSelect, type FilterOption } from "./FilterSelect";
import { ageOptions, sizeHint, typeFilterValues, verdictOptions } from "./filterOptions";

/** The three filters above the result list: Type at the left, Decision and Last used at the right. */
export function FilterBar() {
  return (
    <div className="filter-bar">
      <TypeSelect />
      <div className="filter-bar-right">
        <DecisionTabs />
        <AgeSelect />
      </div>
    </div>
  );
}

// Each filter reads only its own value, so choosing one redraws no other.

function TypeSelect() {
  const summary = useScanStore((state) => state.summary);
  const type = useUiStore((state) => state.type);
  const options = useMemo<FilterOption<TypeFilter>[]>(
    () =>
      typeFilterValues.map((value) => ({
        value,
        label: categoryLabels[value],
        icon: <CategoryIcon category={value} />,
        hint: sizeHint(summary, value),
      })),
    [summary],
  );
  return (
    <FilterSelect value={type} onValueChange={useUiStore.getState().setType} options={options} aria-label="Type" />
  );
}

function DecisionTabs() {
  const verdict = useUiStore((state) => state.verdict);
  return (
    <div
      className="filter-tabs"
      role="tablist"
      aria-label="Decision"
      onKeyDown={(event) =>
        onTabListKeyDown(
          event,
          verdictOptions.map((option) => option.value),
          verdict,
          useUiStore.getState().setVerdict,
        )
      }
    >
      {verdictOptions.map((option) => (
        <button
          key={option.value}
          type="button"
          role="tab"
          aria-selected={verdict === option.value}
          tabIndex={verdict === option.value ? 0 : -1}
          className={cx("filter-tab", verdict === option.value && "is-active")}
          onClick={() => useUiStore.getState().setVerdict(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

function AgeSelect() {
  const ageFilter = useUiStore((state) => state.ageFilter);
  return (
    <FilterSelect
      value={ageFilter}
      onValueChange={useUiStore.getState().setAgeFilter}
      options={ageOptions}
      aria-label="Last used"
      className="filter-age-select"
    />
  );
}
