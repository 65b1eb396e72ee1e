import type { Scenario } from "./driver.d.mts";
export type { AppDriver, NotificationLog, Scenario, ScenarioContext, WaitOptions } from "./driver.d.mts";
export declare const SCENARIOS: Scenario[];
