#!/usr/bin/python3
"""An independent MQTT subscriber for the gateway's tests (Debian's python3-paho-mqtt).

Prints "READY" once subscribed, then one JSON object a message:
{"topic": ..., "retain": 0|1, "payload": text} or, for spBv1.0 topics,
{"topic": ..., "retain": ..., "sparkplug": the payload decoded by Google's
protobuf from the gateway's .proto, compiled by protoc into --proto-out}.
Runs until it is terminated.
"""
import argparse
import json
import os
import subprocess
import sys

import paho.mqtt.client as mqtt

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--topic", action="append", required=True)
parser.add_argument("--client-id", default="")
parser.add_argument("--persistent", action="store_true")
parser.add_argument("--proto", help="sparkplug_b.proto, to decode spBv1.0 payloads")
parser.add_argument("--proto-out", help="a folder for protoc's Python module")
args = parser.parse_args()

decoder = None
if args.proto:
    subprocess.run(["protoc", "--proto_path=" + os.path.dirname(args.proto), "--python_out=" + args.proto_out,
                    os.path.basename(args.proto)], check=True)
    sys.path.insert(0, args.proto_out)
    import sparkplug_b_pb2
    from google.protobuf import json_format
    decoder = (sparkplug_b_pb2, json_format)

def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()

def on_connect(client, userdata, flags, rc):
    if rc == 0 and not flags.get("session present"):
        for topic in args.topic:
            client.subscribe(topic, qos=1)
    elif rc == 0:
        say("READY")

def on_subscribe(client, userdata, mid, granted):
    say("READY")

def on_message(client, userdata, message):
    entry = {"topic": message.topic, "retain": int(message.retain)}
    if message.topic.startswith("spBv1.0/") and decoder:
        payload = decoder[0].Payload()
        payload.ParseFromString(message.payload)
        entry["sparkplug"] = decoder[1].MessageToDict(payload, preserving_proto_field_name=True)
    else:
        entry["payload"] = message.payload.decode("utf-8", "replace")
    say(entry)

client = mqtt.Client(client_id=args.client_id, clean_session=not args.persistent)
client.on_connect = on_connect
client.on_subscribe = on_subscribe
client.on_message = on_message
client.reconnect_delay_set(min_delay=1, max_delay=1)
client.connect_async("127.0.0.1", args.port, keepalive=30)
client.loop_forever(retry_first_connection=True)
