import { describe, expect, it } from "vitest";
import { failureReason } from "./failureReason";

describe("failureReason", () => {
  it.each([
    ["Resource busy (os error 16)", "In use"],
    ["The file is BEING USED by another process", "In use"],
    ["EBUSY: unlink", "In use"],
    ["device or resource busy", "In use"],
    ["   ", "Couldn't delete"],
    ["", "Couldn't delete"],
    ["  Permission denied (os error 13)\n", "Permission denied (os error 13)"],
    ["used by nobody", "used by nobody"],
  ])("%j reads %j", (error, reason) => {
    expect(failureReason(error)).toBe(reason);
  });
});
