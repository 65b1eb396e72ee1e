export * from "./agentTurns";
export * from "./botChannels";
export * from "./botTurnTranscript";
export * from "./channelTurnOwner";
export * from "./ensureBotChannel";
export * from "./shellAgents";
export * from "./turnOwnerOverrides";
export { TurnOwnerBar, type TurnOwnerBarProps } from "./TurnOwnerBar";
