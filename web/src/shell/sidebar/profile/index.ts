// The profile popover of the sidebar's profile card and its weekly usage card.
export { ProfilePopover, PROFILE_PRESENCES, PRESENCE_DOT_CLASSES } from "./ProfilePopover";
export type { ProfilePopoverProps, ProfilePresence } from "./ProfilePopover";
export { WeeklyUsageFlyout, weeklyUsageTexts } from "./WeeklyUsageFlyout";
export type { WeeklyUsageFlyoutProps, UsageSummaryView, WeeklyUsageTexts } from "./WeeklyUsageFlyout";
