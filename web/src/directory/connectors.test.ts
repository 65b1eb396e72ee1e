import { describe, expect, test } from "vitest";
import type { CatalogConnector } from "./client";
import { CATALOG_POLL_MS, catalogRefetchInterval, catalogRowActions, connectorOfType } from "./connectors";

const row = (change: Partial<CatalogConnector>): CatalogConnector => ({
  id: "github",
  label: "GitHub",
  description: "",
  status: "disconnected",
  scope: "host",
  connectable: true,
  oauthConfigured: true,
  ...change,
});

test("the connector of a type", () => {
  const list = [{ type: "slack", status: "connected" }, { type: "github", status: "error" }];
  expect(connectorOfType(list, "github")).toBe(list[1]);
  expect(connectorOfType(list, "gmail")).toBeUndefined();
  expect(connectorOfType(undefined, "github")).toBeUndefined();
});

describe("what the member may do with a catalogue row", () => {
  test.each([
    ["host row, manager", {}, true, { scope: "host", mayAct: true, canConnect: true, canDisconnect: false }],
    ["host row, no rights", {}, false, { scope: "host", mayAct: false, canConnect: false, canDisconnect: false }],
    ["connected host row", { status: "connected" }, true, { scope: "host", mayAct: true, canConnect: false, canDisconnect: true }],
    ["OAuth not configured", { oauthConfigured: false }, true, { scope: "host", mayAct: true, canConnect: false, canDisconnect: false }],
    ["not connectable", { connectable: false }, true, { scope: "host", mayAct: true, canConnect: false, canDisconnect: false }],
    // Per-user rows are connected through the sidebar's plugins, never here.
    ["user row", { scope: "user", status: "connected" }, false, { scope: "user", mayAct: true, canConnect: false, canDisconnect: false }],
    ["unknown scope is host", { scope: "team" }, false, { scope: "host", mayAct: false, canConnect: false, canDisconnect: false }],
  ])("%s", (_name, change, manage, actions) => {
    expect(catalogRowActions(row(change), manage)).toEqual(actions);
  });
});

test.each([
  ["one connectable row not connected", [row({}), row({ id: "b", status: "connected" })], CATALOG_POLL_MS],
  ["all connectable rows connected", [row({ status: "connected" }), row({ id: "b", connectable: false })], false],
  ["an error row still polls", [row({ status: "error" })], CATALOG_POLL_MS],
  ["no answer yet", undefined, false],
])("catalogue polling: %s", (_name, rows, interval) => {
  expect(catalogRefetchInterval(rows)).toBe(interval);
});
