import { describe, expect, test } from "vitest";
import { absoluteHttpUrl, joinServiceUrl, presenterEventsUrl } from "./serviceUrls";

describe("joinServiceUrl", () => {
  test.each([
    ["/harness", "/api/bots?messages=12", "/harness/api/bots?messages=12"],
    ["/harness/", "api/health", "/harness/api/health"],
    ["https://desk.example/s/abc?session_token=t1", "/api/bots?messages=12", "https://desk.example/s/abc/api/bots?session_token=t1&messages=12"],
    ["https://desk.example/computer/?messages=3&x=1", "/api/bots?messages=12", "https://desk.example/computer/api/bots?messages=12&x=1"],
    ["http://127.0.0.1:8799", "/api/health", "http://127.0.0.1:8799/api/health"],
    ["HTTPS://Desk.Example", "/api/bots/a%2Fb/messages", "https://desk.example/api/bots/a%2Fb/messages"],
  ])("%s + %s", (base, path, expected) => {
    expect(joinServiceUrl(base, path)).toBe(expected);
  });
});

test("the presenter's stream address", () => {
  expect(presenterEventsUrl("/presenter")).toBe("/presenter/api/events");
  expect(presenterEventsUrl("http://127.0.0.1:3000/presenter//")).toBe("http://127.0.0.1:3000/presenter/api/events");
});

test.each([
  ["https://desk.example/view?x=1", "https://desk.example/view?x=1"],
  [" HTTP://Desk.Example ", "http://desk.example/"],
  ["javascript:alert(1)", undefined],
  ["data:text/html,<b>x</b>", undefined],
  ["/view/desk", undefined],
  ["//desk.example/view", undefined],
  ["", undefined],
  [42, undefined],
])("a desk address %j is taken as %j", (value, expected) => {
  expect(absoluteHttpUrl(value)).toBe(expected);
});
