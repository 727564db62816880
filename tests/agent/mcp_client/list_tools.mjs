// Run by the agent clients' end-to-end test: starts the MCP server exactly
// as a client's settings file says (SERVER_COMMAND, SERVER_ARGS as a JSON
// array) with the official client, lists its tools and prints their names.
// Exits 0 when the server answered with at least one tool.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { sanitizerReport, serverEnvironment } from './client.mjs';

const FOLDERS = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_RUNTIME_DIR'];
const home = { env: Object.fromEntries(FOLDERS.filter((k) => process.env[k]).map((k) => [k, process.env[k]])) };
const command = process.env.SERVER_COMMAND;
const args = JSON.parse(process.env.SERVER_ARGS ?? 'null');
assert.ok(command && Array.isArray(args), 'Set SERVER_COMMAND and SERVER_ARGS.');

const transport = new StdioClientTransport({ command, args, env: serverEnvironment(home), stderr: 'pipe' });
let errorOutput = '';
transport.stderr?.on('data', (chunk) => { errorOutput += chunk.toString(); });
const client = new Client({ name: 'agent-clients-e2e', version: '1.0.0' });
await client.connect(transport);
try {
  const { tools } = await client.listTools();
  assert.ok(tools.length > 0, 'the server listed no tools');
  for (const tool of tools) console.log(tool.name);
} finally {
  await client.close();
}
assert.equal(sanitizerReport(errorOutput), null, errorOutput);
