import { describe, expect, test } from "vitest";
import { canManageMembers, effectiveAppRole, isActiveMember, isPrivilegedRole, parseAppRole } from "./roles";

describe("roles", () => {
  test.each([
    ["admin", "admin"],
    ["support", "support"],
    ["Admin", null],
    [" admin", null],
    ["owner", null],
    ["", null],
    [undefined, null],
  ])("parseAppRole(%j) = %j", (text, role) => {
    expect(parseAppRole(text)).toBe(role);
  });

  test.each([
    // directory role, developer role, effective role
    ["admin", "support", "support"],
    ["admin", "builder", "admin"],
    ["sales", "builder", "sales"],
    ["support", "admin", "admin"],
    [undefined, "builder", "admin"],
    ["owner", "builder", "admin"],
    ["sales", "", "sales"],
    ["sales", "nonsense", "sales"],
  ])("directory %j with developer role %j acts as %j", (directoryRole, developerRole, role) => {
    expect(effectiveAppRole(directoryRole, developerRole, "wss://a.example.com")).toBe(role);
    expect(effectiveAppRole(directoryRole, developerRole, "ws://127.0.0.1:3000")).toBe(role);
  });

  test("privilege and member management", () => {
    expect(["admin", "builder", "sales", "support", ""].map(isPrivilegedRole)).toEqual([true, true, false, false, false]);
    expect(canManageMembers("support", "admin")).toBe(true);
    expect(canManageMembers("builder", "sales")).toBe(true);
    expect(canManageMembers("support", "sales")).toBe(false);
  });

  test.each([
    [{ appStatus: "active" }, true],
    [{ appStatus: "invited" }, false],
    [{ appStatus: "Active" }, false],
    [null, false],
  ])("isActiveMember(%j) = %j", (member, active) => {
    expect(isActiveMember(member)).toBe(active);
  });
});
