// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { RequestGeneration, useRequestGeneration } from "./stale";

describe("request generation", () => {
  it("keeps only the latest request current, until invalidated", () => {
    const g = new RequestGeneration();
    const first = g.begin();
    const second = g.begin();
    expect(g.isCurrent(first)).toBe(false);
    expect(g.isCurrent(second)).toBe(true);
    g.invalidate();
    expect(g.isCurrent(second)).toBe(false);
  });

  it("makes a view's requests stale when the view goes away", () => {
    const { result, rerender, unmount } = renderHook(() => useRequestGeneration());
    const g = result.current;
    const request = g.begin();
    rerender();
    expect(result.current).toBe(g);
    expect(g.isCurrent(request)).toBe(true);
    unmount();
    expect(g.isCurrent(request)).toBe(false);
  });
});
