export * from "./options";
export { InviteOptionRow, inviteOptionSlug, type InviteOptionRowProps } from "./InviteOptionRow";
export { MemberPicker, PICKER_NO_MATCH_TEXT, PICKER_OFFLINE_TEXT, type MemberPickerProps } from "./MemberPicker";
