export * from "../../shell/roles";
export * from "./gate";
export * from "./joinLinks";
export * from "./useCommunityMembership";
export * from "./screens";
export * from "./JoinCommunityDialog";
