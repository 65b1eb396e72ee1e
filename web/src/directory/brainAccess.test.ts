import { describe, expect, test } from "vitest";
import {
  addBrainMatrixRole,
  brainMatrixRowIds,
  defaultBrainAccessMatrix,
  defaultBrainGrants,
  setBrainGrant,
} from "./brainAccess";

const allOff = { ai_chat: false, channels: false, dms: false, directory: false, usage: false, bot_private: false };

describe("brain access defaults", () => {
  test("admins get every class, members and new roles only AI Chat memory", () => {
    const matrix = defaultBrainAccessMatrix();
    expect(Object.values(matrix.admin ?? {})).toEqual([true, true, true, true, true, true]);
    expect(matrix.member).toEqual({ ...allOff, ai_chat: true });
    expect(defaultBrainGrants(false)).toEqual(allOff);
  });
});

describe("editing the matrix", () => {
  test("a grant changes one cell of a copy", () => {
    const before = defaultBrainAccessMatrix();
    const after = setBrainGrant(before, "member", "dms", true);
    expect(after.member).toEqual({ ...allOff, ai_chat: true, dms: true });
    expect(before.member?.dms).toBe(false);
    expect(after.admin).toBe(before.admin);
  });

  test.each([
    ["sales", { ...allOff, channels: true }],
    ["admin", { ...allOff, ai_chat: true, channels: true }],
  ])("a grant on a role without a row (%s) starts from its defaults", (role, grants) => {
    expect(setBrainGrant({}, role, "channels", true)[role]).toEqual(grants);
  });

  test.each([
    [" Sales ", ["admin", "member", "sales"]],
    ["MEMBER", ["admin", "member"]],
    ["   ", ["admin", "member"]],
  ])("adding %j gives the rows %j", (role, rows) => {
    const matrix = defaultBrainAccessMatrix();
    const added = addBrainMatrixRole(matrix, role);
    expect(Object.keys(added)).toEqual(rows);
    if (rows.length === 2) expect(added).toBe(matrix);
    else expect(added.sales).toEqual({ ...allOff, ai_chat: true });
  });

  test("rows: admin and member first when present, then the rest in order, nothing invented", () => {
    expect(brainMatrixRowIds({ sales: {}, admin: {}, support: {}, member: {} })).toEqual(["admin", "member", "sales", "support"]);
    expect(brainMatrixRowIds({ support: {}, admin: {}, sales: {} })).toEqual(["admin", "support", "sales"]);
  });
});
